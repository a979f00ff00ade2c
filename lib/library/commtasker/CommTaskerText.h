#ifndef GF_COMMTASKER_COMMTASKERTEXT_H
#define GF_COMMTASKER_COMMTASKERTEXT_H

#include <wx/intl.h>
#include <wx/string.h>

// A text the user reads, through the translation catalogue.
#define CT_TR(text) wxGetTranslation(wxS(text))

#endif
