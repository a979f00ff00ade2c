// The worker's curl handle: made on first use, dropped on request.
#include <gtest/gtest.h>

#include "FtpCurlInfo.h"

namespace
{

TEST(CurlHandle, MadeOnFirstUseKeptUntilDroppedThenMadeAfresh)
{
    FtpCurlInfo connection(nullptr);
    EXPECT_FALSE(connection.HasHandle());
    CURL* first = connection.GetCurl();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(connection.GetCurl(), first);
    connection.CleanUp();
    EXPECT_FALSE(connection.HasHandle());
    connection.CleanUp();  // harmless without a handle
    EXPECT_NE(connection.GetCurl(), nullptr);
    // The destructor closes what is left (the leak check would see it).
}

} // namespace
