// Ready items read from the hosting client's feedback JSON.

#include <gtest/gtest.h>

#include "JobReadyInfo.h"

namespace
{
wxString W(const char* text)
{
    return wxString::FromUTF8(text);
}
}

// Each value in the JSON differs from what an absent member would give, so a member that is not
// read shows up as a failure.
TEST(JobReadyInfo, FeedbackMembers)
{
    const JobReadyInfo item(W(R"({"action":"add","path":"/site/img/a b.png","name":"a b.png",
        "size":5000000000,"date":1700000000,"hosting_account":12,"error_code":0,
        "uploaded_name":"a_b.png","source_path":"/tmp/x"})"));
    ASSERT_TRUE(item.IsValid());
    EXPECT_EQ(item.GetType(), "add");
    EXPECT_EQ(item.Path(), W("/site/img/a b.png"));
    EXPECT_EQ(item.entry.GetName(), W("a b.png"));
    // 5000000000 is above 2^32 = 4294967296; a size cut to 32 bits would read 705032704.
    EXPECT_EQ(item.entry.GetSize().GetValue(), 5000000000ULL) << "sizes above 4 GiB are kept";
    // Ticks are seconds since 1970 in UTC, so the check does not depend on the local time zone.
    EXPECT_EQ(item.entry.GetModified().GetTicks(), 1700000000);
    EXPECT_EQ(item.entry.GetSlugId(), 12);
    EXPECT_FALSE(item.entry.IsFolder());
    EXPECT_FALSE(item.entry.IsSlug());
    EXPECT_EQ(item.GetUploadedName(), W("a_b.png"));
    EXPECT_EQ(item.GetSourcePath(), W("/tmp/x"));
}

// Each row gives a text and what must be read from it. An object with odd or missing members is
// still valid; only text that is not a JSON object makes the item invalid.
TEST(JobReadyInfo, OddMembersAreReadSafely)
{
    struct Case
    {
        const char* json;
        bool valid;
        unsigned long long size;
        // -1 means that the row names no account; the loop then expects a slug id of 0.
        int account;
        bool folder;
        const char* source;
        int errorCode;
    };
    static const Case cases[] = {
        // A negative size is 0; a size of the wrong type is absent.
        {R"({"size":-5})", true, 0, -1, false, "", 0},
        {R"({"size":"12"})", true, 0, -1, false, "", 0},
        // The client's own member name for the account.
        {R"({"korvo_account":7})", true, 0, 7, false, "", 0},
        // "folder" counts by its presence, whatever its value.
        {R"({"folder":false})", true, 0, -1, true, "", 0},
        // The source path only comes with an uploaded name.
        {R"({"source_path":"/tmp/x"})", true, 0, -1, false, "", 0},
        {R"({"error_code":"bad","error_description":"Disk full"})", true, 0, -1, false, "", 0},
        {R"({"error_code":3,"error_description":"Disk full"})", true, 0, -1, false, "", 3},
        {"not json", false, 0, -1, false, "", 0},
        {"[1,2]", false, 0, -1, false, "", 0},
    };
    // The count comes from the array, so a new row is run without further change, and the index
    // printed on failure tells which row it was.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        const JobReadyInfo item(W(c.json));
        EXPECT_EQ(item.IsValid(), c.valid) << i;
        EXPECT_EQ(item.entry.GetSize().GetValue(), c.size) << i;
        // The slug id is compared for valid rows only; the other values must hold their defaults
        // even when the text could not be read.
        if (c.valid)
        {
            EXPECT_EQ(item.entry.GetSlugId(), c.account == -1 ? 0 : c.account) << i;
        }
        EXPECT_EQ(item.entry.IsFolder(), c.folder) << i;
        EXPECT_EQ(item.GetSourcePath(), W(c.source)) << i;
        EXPECT_EQ(item.GetErrorCode(), c.errorCode) << i;
    }
}

// An item made from a task id has read no JSON, so it is not valid, yet it still carries the task
// id and an error set by hand.
TEST(JobReadyInfo, AnItemOfATask)
{
    JobReadyInfo item(42);
    EXPECT_EQ(item.entry.GetTaskId(), 42);
    EXPECT_FALSE(item.IsValid());
    item.SetError(2, W("warning text"));
    EXPECT_EQ(item.GetErrorCode(), 2);
    EXPECT_EQ(item.GetErrorDescription(), W("warning text"));
}
