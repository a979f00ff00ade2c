/*
 * Turns listing text into entries through FolderHelper and, when the text was read as ISO-8859-1,
 * goes over the entries this call appended. Each name is turned back into its bytes and tried as
 * UTF-8; the entries that fail are squeezed out in place, the others keep their order.
 */
#include "RemoteListing.h"

#include <cstddef>
#include <string>

#include "FolderHelper.h"
#include "FtpTextBytes.h"
#include "ListingText.h"
#include "NotUtf8Name.h"

namespace RemoteListing
{
namespace
{
// Reads the name of an entry again from its bytes; false, with the name
// left as read, when its own name is not UTF-8.
bool ReadNameAgain(FtpFileInfo& entry)
{
    const wxString read = entry.GetName();
    const wxString whole = TextOfUtf8(Latin1Bytes(read));
    if (!whole.empty() || read.empty())
    {
        entry.SetName(whole);
        return true;
    }
    // The name as a whole failed, but a link may still have a good name in front of a bad target.
    const wxString own = ListingText::LinkName(read, entry.IsLink());
    const wxString name = TextOfUtf8(Latin1Bytes(own));
    if (name.empty() && !own.empty())
        return false;
    // A link whose target alone is not UTF-8: the target is never followed.
    entry.SetName(name + read.Mid(own.length()));
    return true;
}

void ReadNamesAgain(FileInfoList& entries, size_t first, const wxString& shownFolder,
                    std::vector<wxString>* notUtf8)
{
    wxString folder = shownFolder;
    // The root "/" becomes empty here, so the slash added below gives "/name" and not "//name".
    while (folder.EndsWith(wxS("/")))
        folder.RemoveLast();
    // kept is where the next good entry goes; it falls behind entry once one is left out, and the
    // tail is erased at the end.
    auto kept = entries.begin() + static_cast<std::ptrdiff_t>(first);
    for (auto entry = kept; entry != entries.end(); ++entry)
    {
        if (!ReadNameAgain(*entry))
        {
            const wxString shown =
                folder + wxS("/") + ListingText::LinkName(entry->GetName(), entry->IsLink());
            NotUtf8Name::LogLeftOut(shown);
            if (notUtf8 != nullptr)
                notUtf8->push_back(shown);
            continue;
        }
        entry->SetOwner(TextFromBytes(Latin1Bytes(entry->GetOwner())));
        entry->SetGroup(TextFromBytes(Latin1Bytes(entry->GetGroup())));
        if (kept != entry)
            *kept = std::move(*entry);
        ++kept;
    }
    entries.erase(kept, entries.end());
}
} // namespace

bool Parse(const wxString& text, bool readAsUtf8, bool includeHidden, const wxString& shownFolder,
           FileInfoList& entries, std::vector<wxString>* notUtf8)
{
    // Taken before parsing, because parseFtp appends to entries that may already be there.
    const size_t first = entries.size();
    const bool complete = FolderHelper::GetInstance()->parseFtp(text, entries, includeHidden);
    if (!readAsUtf8)
        ReadNamesAgain(entries, first, shownFolder, notUtf8);
    return complete;
}
} // namespace RemoteListing
