# The transfer suite's sources, shared by the main build and the
# ThreadSanitizer tree (tsan/).
set(GF_TRANSFER_TEST_SOURCES
  TransferTestSupport.cpp
  CommandBaseTest.cpp
  CurlHandleTest.cpp
  DirectAccBaseTest.cpp
  EngineTest.cpp
  EngineTextsTest.cpp
  FtpLogTest.cpp
  HttpReplyHeadersTest.cpp
  JobRecordTest.cpp
  PauseClockTest.cpp
  PoolTest.cpp
  StressTest.cpp
  UrlEncodingTest.cpp
  ValueTypesTest.cpp
  WorkerTest.cpp)
list(TRANSFORM GF_TRANSFER_TEST_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
