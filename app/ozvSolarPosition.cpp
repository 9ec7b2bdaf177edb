/*
 * Computes the sun's hour angle at Greenwich and its declination from a UTC date and time with
 * fixed series. Both functions start from dayNumber.
 */
#include "app/ozvSolarPosition.h"

#include <cmath>

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// Days since a fixed origin, as the almanac series below count them.
long dayNumber(int day, int month, int year) {
    // From March on, the count takes off the short February and adds leap days. 1 January 2000
    // gives 730531 and 1 March 2000 gives 730591, which is 60 days later, as the leap year needs.
    const long k = month >= 3 ? long(std::trunc(0.25 * year)) - long(std::trunc(0.4 * month + 2.3))
                              : long(year - 1) / 4;
    return 365L * year + 31L * month + day + k;
}

} // namespace

double solarLongitude(int day, int month, int year, double hours) {
    const double dayFraction = hours * 0.041666666666666664;
    const long n = dayNumber(day, month, year) - 46;
    const double l = ((double(n) + dayFraction - 722449) * 0.98564734 + 279.306) * kDegToRad;
    // Equation of time in seconds of time.
    const double e = 595.63 * std::sin(2 * l) - 429.266 * std::cos(l) - 104.55 * std::sin(l) -
                     2.283 * std::cos(2 * l) + 18.7333 * std::cos(3 * l) + 4.6 * std::sin(3 * l) -
                     13.2 * std::sin(4 * l) - std::cos(5 * l) -
                     0.3333333333333333 * std::sin(5 * l) + 0.5 * std::sin(6 * l) + 0.231;
    // At hours 0 this is 180 plus the equation-of-time term; one 360 is taken off, so later hours
    // wrap back past 0.
    double g = (dayFraction + 0.5) * 360 + e * 0.004166666666666667;
    if (g > 360)
        g -= 360;
    return g;
}

double solarDeclination(int day, int month, int year, double hours) {
    const double f = double(dayNumber(day, month, year) - 694006) * 0.0006844626967830253;
    const double g = std::trunc(f);
    const double m =
        (f - g) * 1440.02509 + g * 0.0307572 + hours * 0.04106935416666667 + 356.6498973;
    const double m1 = m + 1.91233 * std::sin(m * 0.017452987087324196);
    // lambda is in whole turns: below, its fractional part times 360 turns it back into degrees.
    const double lambda =
        (m1 + 0.02 * std::sin(m1 * 0.03490597417464839) + 282.55462) * 0.002777777777777778;
    const double t = (year - 2000) * 0.01;
    const double epsilon =
        23.43929111 - t * (46.815 + t * (0.00059 - t * 0.001813)) * 0.0002777777777777778;
    const double s =
        std::sin(epsilon * kDegToRad) * std::sin((lambda - std::trunc(lambda)) * 360 * kDegToRad);
    // atan(s / sqrt(1 - s*s)) equals asin(s); s stays below 1 in size because sin(epsilon) does.
    return std::atan(s / std::sqrt(1 - s * s)) * kRadToDeg + 0.00075;
}
