#pragma once

#include <QDateTime>

#include <functional>

// The sun's position for the overview map's day and night boundary. Both
// take the UTC date and the UTC time of day in hours.

// The sun's hour angle at the Greenwich meridian in degrees: 180 at 0:00 UTC,
// about 0 or 360 at noon.
double solarLongitude(int day, int month, int year, double hours);

// The sun's declination in degrees (positive in northern summer).
double solarDeclination(int day, int month, int year, double hours);

// Where the night shadow reads the time; tests set their own.
using ozvUtcClock = std::function<QDateTime()>;
