/*
 * Checks solarDeclination and solarLongitude against the Astronomical Almanac's low-precision sun
 * formula, computed independently here from the Julian date. Moments are spread over seasons and
 * decades. A second test checks that the hour angle at Greenwich turns once a day, from 180 at
 * midnight UTC through 0 at noon.
 */
#include "app/ozvSolarPosition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kDeg = std::numbers::pi / 180;

struct SunPosition {
    double declination; // degrees
    double hourAngle;   // degrees at Greenwich, 0..360
};

// The low-precision sun of the Astronomical Almanac, worked from the Julian
// date: an independent check on the series the overview map uses.
SunPosition almanacSun(int year, int month, int day, double hours) {
    // The integer Gregorian-to-Julian-day conversion counts years from March, so January and
    // February belong to the year before. For 2000-01-01: a = 1, y = 6799, m = 10, and the sum
    // gives 2451545.
    const int a = (14 - month) / 12;
    const int y = year + 4800 - a;
    const int m = month + 12 * a - 3;
    const long julianDay = day + (153 * m + 2) / 5 + 365L * y + y / 4 - y / 100 + y / 400 - 32045;
    // Days from the J2000.0 epoch. The day number refers to noon, hence the 0.5. At 2000-01-01
    // 0:00, n = -0.5.
    const double n = double(julianDay) - 0.5 + hours / 24 - 2451545.0;
    const double meanLongitude = 280.460 + 0.9856474 * n;
    const double anomaly = (357.528 + 0.9856003 * n) * kDeg;
    const double eclipticLongitude =
        (meanLongitude + 1.915 * std::sin(anomaly) + 0.020 * std::sin(2 * anomaly)) * kDeg;
    const double obliquity = (23.439 - 0.0000004 * n) * kDeg;
    const double declination = std::asin(std::sin(obliquity) * std::sin(eclipticLongitude));
    const double rightAscension =
        std::atan2(std::cos(obliquity) * std::sin(eclipticLongitude), std::cos(eclipticLongitude));
    const double siderealTime = 280.46061837 + 360.98564736629 * n;
    // fmod keeps the sign of its argument, so a negative result is moved into 0..360 on return.
    const double hourAngle = std::fmod(siderealTime - rightAscension / kDeg, 360.0);
    return {declination / kDeg, hourAngle < 0 ? hourAngle + 360 : hourAngle};
}

double angleBetween(double a, double b) {
    // The shorter way round the circle, so 359 and 1 are 2 degrees apart and not 358.
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

struct SunCase {
    const char* moment;
    int year, month, day;
    double hours;
    double roughDeclination; // what the season says
};

// The times are those of the equinoxes and solstices, when the declination is known from the
// season alone. The last three moments fall between them.
const SunCase kSunCases[] = {
    {"March equinox 2024", 2024, 3, 20, 3.1, 0},
    {"June solstice 2024", 2024, 6, 20, 20.85, 23.44},
    {"September equinox 2024", 2024, 9, 22, 12.72, 0},
    {"December solstice 2024", 2024, 12, 21, 9.35, -23.44},
    {"June solstice 1990", 1990, 6, 21, 15.55, 23.44},
    {"December solstice 2031", 2031, 12, 22, 4.93, -23.44},
    {"midnight at new year 2000", 2000, 1, 1, 0, -23.0},
    {"February morning", 2023, 2, 14, 6, -13.1},
    {"late November night", 2031, 11, 3, 23.5, -15.2},
};

} // namespace

TEST(ozvSolarPosition, FollowsTheAlmanacSunThroughTheSeasons) {
    for (const SunCase& c : kSunCases) {
        SCOPED_TRACE(c.moment);
        const SunPosition reference = almanacSun(c.year, c.month, c.day, c.hours);
        // The arguments go day, month, year, hours, the reverse of almanacSun.
        const double declination = solarDeclination(c.day, c.month, c.year, c.hours);
        const double hourAngle = solarLongitude(c.day, c.month, c.year, c.hours);
        // Within 0.03 degrees of the almanac, and within 0.1 of the season's value.
        EXPECT_NEAR(declination, reference.declination, 0.03);
        EXPECT_NEAR(declination, c.roughDeclination, 0.1);
        EXPECT_LT(angleBetween(hourAngle, reference.hourAngle), 0.1);
    }
}

TEST(ozvSolarPosition, HourAngleTurnsOnceADayFromMidnight) {
    // 180 at 0:00 UTC (sun over the date line), 360 or 0 at noon, within the
    // equation of time (at most about 4 degrees).
    for (const int month : {1, 4, 7, 10}) {
        SCOPED_TRACE(month);
        EXPECT_LT(angleBetween(solarLongitude(15, month, 2024, 0), 180), 4.5);
        EXPECT_LT(angleBetween(solarLongitude(15, month, 2024, 12), 0), 4.5);
        EXPECT_LT(angleBetween(solarLongitude(15, month, 2024, 18), 90), 4.5);
        // Just before midnight the value must still be inside 0..360 and not wrap past it.
        const double value = solarLongitude(15, month, 2024, 23.99);
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 360);
    }
}
