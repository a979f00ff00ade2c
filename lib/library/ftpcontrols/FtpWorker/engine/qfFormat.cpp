/*
 * Scales a byte count, or a rate, by 1024 until it fits a unit; 1536 gives 1.50 KB.
 */
#include "qfFormat.h"

namespace
{
const wxChar* const kUnitFormats[] = {wxS("%3.0f B"), wxS("%3.2f KB"), wxS("%3.2f MB"),
                                      wxS("%3.2f GB"), wxS("%3.2f TB")};
const int kUnitCount = 5;
}

wxString qfFormat::bytesToString(double bytes, double seconds)
{
    double value = bytes;
    if (seconds > 1)
        value = bytes / seconds;
    // NaN is never below 1023, so it passes through all units and gives the empty text.
    int unit = 0;
    // 1023 already moves on: a unit never shows four integer digits past 1022.
    while (unit < kUnitCount && !(value < 1023))
    {
        value /= 1024;
        ++unit;
    }
    if (unit == kUnitCount)
        return wxString();
    return wxString::Format(kUnitFormats[unit], value);
}
