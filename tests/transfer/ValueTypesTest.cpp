// Value types of the engine: byte buffers, byte counts as text, listing
// entries and POST fields.
#include <string>

#include <gtest/gtest.h>

#include "CPostParametersList.h"
#include "FtpFileInfo.h"
#include "MemoryClass.h"
#include "ftpWorkerMsg.h"
#include "qfFormat.h"

namespace
{

TEST(MemoryClass, GetBufferDecodesUtf8ElseIso88591AndEmptiesTheBuffer)
{
    static const struct
    {
        const char* name;
        std::string bytes;
        bool allocate;  // reserve a block without writing any byte
        const char* text;
        bool utf8Flag;
    } cases[] = {
        {"utf-8", "caf\xC3\xA9 \xE2\x82\xAC", false, "caf\xC3\xA9 \xE2\x82\xAC", true},
        {"ascii", "plain", false, "plain", true},
        {"latin-1", "caf\xE9 \xA3", false, "caf\xC3\xA9 \xC2\xA3", false},
        {"stops at zero", std::string("ab\0cd", 5), false, "ab", true},
        {"empty but allocated", "", true, "", true},
    };
    for (const auto& c : cases)
    {
        ftpWorkerMsg job(1, nullptr, OF_PASSIVE);
        MemoryClass buffer(&job);
        if (c.allocate)
            ASSERT_NE(buffer.myAlloc(64), nullptr);
        else
            ASSERT_TRUE(buffer.Append(c.bytes.data(), c.bytes.size()));
        wxString text = wxS("stale");
        buffer.GetBuffer(&text);
        EXPECT_EQ(text.utf8_string(), c.text) << c.name;
        EXPECT_EQ(job.hasOption(OF_UTF8_TEXT), c.utf8Flag) << c.name;
        EXPECT_TRUE(job.hasOption(OF_PASSIVE)) << c.name;
        EXPECT_EQ(buffer.GetData(), nullptr) << c.name;
        EXPECT_EQ(buffer.GetSize(), 0u) << c.name;
    }
}

TEST(MemoryClass, GetBufferWithoutDataClearsTheTextAndLeavesTheFlag)
{
    ftpWorkerMsg job(1, nullptr, OF_NONE);
    MemoryClass buffer(&job);
    wxString text = wxS("stale");
    buffer.GetBuffer(&text);
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(job.hasOption(OF_UTF8_TEXT));
}

TEST(MemoryClass, AppendsKeepAZeroByteBehindTheData)
{
    ftpWorkerMsg job(1, nullptr, OF_NONE);
    MemoryClass buffer(&job);
    std::string expected;
    for (int i = 0; i < 1000; ++i)
    {
        const std::string chunk = std::to_string(i) + ",";
        ASSERT_TRUE(buffer.Append(chunk.data(), chunk.size()));
        expected += chunk;
    }
    ASSERT_EQ(buffer.GetSize(), expected.size());
    EXPECT_EQ(std::string(buffer.GetData()), expected);
    EXPECT_EQ(buffer.GetData()[buffer.GetSize()], '\0');
    // myAlloc never changes what is held.
    ASSERT_NE(buffer.myAlloc(expected.size() * 4), nullptr);
    EXPECT_EQ(buffer.GetSize(), expected.size());
    EXPECT_EQ(std::string(buffer.GetData()), expected);
}

TEST(qfFormat, BytesToStringUnitsAndRates)
{
    static const struct
    {
        double bytes;
        double seconds;
        const char* text;
    } cases[] = {
        {0, 0, "  0 B"},
        {1022, 0, "1022 B"},
        {1023, 0, "1.00 KB"},
        {1024, 0, "1.00 KB"},
        {1536, 0, "1.50 KB"},
        {1047551, 0, "1023.00 KB"},
        {1047552, 0, "1.00 MB"},
        {10240, 4, "2.50 KB"},
        {10240, 1, "10.00 KB"},
        {10240, 0.5, "10.00 KB"},
        {3.5 * 1024 * 1024 * 1024, 0, "3.50 GB"},
        {2.0 * 1024 * 1024 * 1024 * 1024, 0, "2.00 TB"},
        {1023.0 * 1024 * 1024 * 1024 * 1024, 0, ""},
        {4096.0 * 1024 * 1024 * 1024 * 1024, 0, ""},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        EXPECT_EQ(qfFormat::bytesToString(cases[i].bytes, cases[i].seconds).utf8_string(), cases[i].text)
            << "case " << i << ": " << cases[i].bytes << " bytes over " << cases[i].seconds << " s";
    }
}

TEST(FtpFileInfo, NewEntryHasTheDefaults)
{
    const FtpFileInfo entry;
    EXPECT_TRUE(entry.GetName().empty());
    EXPECT_EQ(entry.GetSize(), wxULongLong(0));
    EXPECT_EQ(entry.GetModified().GetValue(), 0);
    EXPECT_EQ(entry.GetSlugId(), -1);
    EXPECT_EQ(entry.GetTaskId(), -1);
    EXPECT_FALSE(entry.IsFolder());
    EXPECT_FALSE(entry.IsSlug());
    EXPECT_FALSE(entry.IsLink());
    EXPECT_FALSE(entry.IsBinary());
    EXPECT_FALSE(entry.GetSpare());
}

TEST(FtpFileInfo, SetPermsSetsFolderAndLinkFlagsOnly)
{
    static const struct
    {
        const wxChar* perms;
        bool folderBefore;
        bool folder;
        bool link;
    } cases[] = {
        {wxS("drwxr-xr-x"), false, true, false},
        {wxS("lrwxrwxrwx"), false, true, true},
        {wxS("-rw-r--r--"), false, false, false},
        {wxS("-rw-r--r--"), true, true, false},  // flags set before stay
        {wxS("----------"), false, false, false},
        {wxS(""), false, false, false},
    };
    for (const auto& c : cases)
    {
        FtpFileInfo entry;
        entry.Init(wxS("x"), 0, wxDateTime(wxLongLong(0)), c.folderBefore, false, -1, false);
        entry.SetPerms(c.perms);
        EXPECT_EQ(entry.GetPerms(), c.perms);
        EXPECT_EQ(entry.IsFolder(), c.folder) << wxString(c.perms).utf8_string();
        EXPECT_EQ(entry.IsLink(), c.link) << wxString(c.perms).utf8_string();
    }
}

TEST(FtpFileInfo, InitKeepsPermsOwnerGroupAssignedNameAndTask)
{
    FtpFileInfo entry;
    entry.SetPerms(wxS("-rw-------"));
    entry.SetOwner(wxS("owner"));
    entry.SetGroup(wxS("group"));
    entry.SetAssignedName(wxS("assigned"));
    entry.SetTaskId(12);
    const wxDateTime when(1, wxDateTime::Feb, 2020, 10, 0, 0);
    entry.Init(wxS("page"), 77, when, true, false, 5, true);
    EXPECT_EQ(entry.GetName(), wxS("page"));
    EXPECT_EQ(entry.GetSize(), wxULongLong(77));
    EXPECT_EQ(entry.GetModified(), when);
    EXPECT_TRUE(entry.IsFolder());
    EXPECT_EQ(entry.GetSlugId(), 5);
    EXPECT_TRUE(entry.IsSlug());
    EXPECT_EQ(entry.GetPerms(), wxS("-rw-------"));
    EXPECT_EQ(entry.GetOwner(), wxS("owner"));
    EXPECT_EQ(entry.GetGroup(), wxS("group"));
    EXPECT_EQ(entry.GetAssignedName(), wxS("assigned"));
    EXPECT_EQ(entry.GetTaskId(), 12);

    const FtpFileInfo copy = entry;
    EXPECT_EQ(copy.GetName(), entry.GetName());
    EXPECT_EQ(copy.GetAssignedName(), entry.GetAssignedName());
    EXPECT_EQ(copy.GetSize(), entry.GetSize());
    EXPECT_EQ(copy.GetModified(), entry.GetModified());
    EXPECT_EQ(copy.GetPerms(), entry.GetPerms());
    EXPECT_EQ(copy.GetTaskId(), entry.GetTaskId());
    EXPECT_EQ(copy.IsSlug(), entry.IsSlug());
    EXPECT_EQ(copy.IsBinary(), entry.IsBinary());
    EXPECT_EQ(copy.GetSpare(), entry.GetSpare());
}

// The short texts are kept in a compact form of their own: every text
// comes back as it was set, also in a copy, whatever its characters and
// length (short ones are kept without an allocation, long ones with one).
TEST(FtpFileInfo, ShortTextsComeBackAsSet)
{
    static const char* const texts[] = {
        "",
        "0",
        "1001",
        "-rw-r--r--",
        "www-data-and-more-than-fifteen",
        "j\xC3\xBCrgen",                   // two-byte character
        "\xE7\x94\xA8\xE6\x88\xB7",        // three-byte characters only
        "d\xC3\xA9j\xC3\xA0-vu-long-enough-to-allocate",
        "\xF0\x9F\x93\x81 group",          // outside the basic plane
    };
    for (const char* utf8 : texts)
    {
        const wxString text = wxString::FromUTF8(utf8);
        FtpFileInfo entry;
        entry.SetPerms(text);
        entry.SetOwner(text);
        entry.SetGroup(text);
        entry.SetAssignedName(text);
        const FtpFileInfo copy = entry;
        for (const FtpFileInfo* e : {static_cast<const FtpFileInfo*>(&entry), &copy})
        {
            EXPECT_EQ(e->GetPerms(), text) << utf8;
            EXPECT_EQ(e->GetOwner(), text) << utf8;
            EXPECT_EQ(e->GetGroup(), text) << utf8;
            EXPECT_EQ(e->GetAssignedName(), text) << utf8;
        }
    }
    // The kind comes from the first character, ASCII or not.
    FtpFileInfo folder;
    folder.SetPerms(wxString::FromUTF8("d\xC3\xA9"));
    EXPECT_TRUE(folder.IsFolder());
    FtpFileInfo file;
    file.SetPerms(wxString::FromUTF8("\xC3\xA9l"));
    EXPECT_FALSE(file.IsFolder());
    EXPECT_FALSE(file.IsLink());
}

TEST(FtpFileInfo, GetLinkResolvesRelativeTargets)
{
    static const struct
    {
        const wxChar* name;
        bool link;
        bool result;
        int levels;
        const char* target;
    } cases[] = {
        {wxS("up -> ../../docs"), true, true, 2, "docs"},
        {wxS("here -> ./docs/a"), true, true, 0, "docs/a"},
        {wxS("abs -> /var/www"), true, false, 0, "/var/www"},
        {wxS("../plain"), true, true, 1, "plain"},  // no arrow: the whole name
        {wxS("file -> ../x"), false, false, -7, "untouched"},
    };
    for (const auto& c : cases)
    {
        FtpFileInfo entry;
        entry.Init(c.name, 0, wxDateTime(wxLongLong(0)), c.link, c.link, -1, false);
        int levels = -7;
        wxString target = wxS("untouched");
        EXPECT_EQ(entry.GetLink(levels, target), c.result) << wxString(c.name).utf8_string();
        EXPECT_EQ(levels, c.levels) << wxString(c.name).utf8_string();
        EXPECT_EQ(target.utf8_string(), c.target) << wxString(c.name).utf8_string();
    }
}

TEST(PostFields, ValuesLoseTrailingWhiteSpaceByTheirOwnRules)
{
    static const struct
    {
        std::string bytes;
        std::string stored;
    } byteCases[] = {
        {"abc \n\t", "abc"},
        {"abc\r\n", "abc\r"},
        {" \n\t ", ""},
        {"", ""},
        {" a b ", " a b"},
    };
    for (const auto& c : byteCases)
    {
        const CPostParameter field(wxS("message"), c.bytes);
        EXPECT_EQ(std::string(field.GetParameterValue()), c.stored) << "[" << c.bytes << "]";
        EXPECT_TRUE(field.IsBytes());
    }
    const CPostParameter text(wxS("name"), wxString(wxS("caf\u00e9\r\n\v\f  ")));
    EXPECT_EQ(text.GetParameterText(), wxString(wxS("caf\u00e9")));
    EXPECT_EQ(std::string(text.GetParameterValue()), "caf\xC3\xA9");
    EXPECT_FALSE(text.IsBytes());
}

TEST(PostFields, OneFieldPerNameVisitedInNameOrder)
{
    CPostParametersList list;
    EXPECT_TRUE(list.AddParameter(wxS("message"), std::string("first")));
    EXPECT_TRUE(list.AddParameter(wxS("b"), std::string("2")));
    EXPECT_TRUE(list.AddParameter(wxS("a"), std::string("1")));
    EXPECT_TRUE(list.AddParameter(wxS("message"), std::string("second")));
    ASSERT_EQ(list.GetParamList().size(), 3u);
    std::string order;
    for (const auto& entry : list.GetParamList())
        order += entry.second.GetParameterName().utf8_string() + "=" + entry.second.GetParameterValue() + ";";
    EXPECT_EQ(order, "a=1;b=2;message=second;");

    const CPostParametersList copy(list);
    list.Release();
    EXPECT_TRUE(list.GetParamList().empty());
    EXPECT_EQ(copy.GetParamList().size(), 3u);
}

} // namespace
