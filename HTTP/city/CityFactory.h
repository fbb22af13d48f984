#pragma once
// The factory of the current card object, chosen by the city name.
#include <memory>
#include <string>

class CommCity;

// The object for `cityName` (GBK, compared byte for byte, nothing trimmed):
// one of the city classes, or a plain CommCity for any other name.
std::unique_ptr<CommCity> MakeCityObject(const std::string& cityName);

// Replaces g_CurrentCity with a new object for `cityName` and sets the
// front-end time-out back to 20 seconds. Never fails: when the new object
// cannot be made, the old one stays current.
void ChangeCityObject(const std::string& cityName);
