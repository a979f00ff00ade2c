#ifndef GF_FTPWORKER_QFFORMAT_H
#define GF_FTPWORKER_QFFORMAT_H

#include <wx/string.h>

// Byte counts and speeds as short texts with a binary unit.
class qfFormat
{
public:
    qfFormat() = delete;

    // With seconds above 1 the count is turned into a rate per second (the
    // unit text does not say so). Values of 1023 TB and more give "".
    static wxString bytesToString(double bytes, double seconds);
};

#endif
