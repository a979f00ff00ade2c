#pragma once

// Binary values as text without zero bytes or single quotes, so they can
// travel inside SQL text literals.

// out needs room for n * 257 / 254 + 3 bytes. Returns the encoded length.
int sqlite3_encode_binary(const unsigned char* in, int n, unsigned char* out);
// Decodes in place or into out (which may equal in); -1 on a bad escape.
int sqlite3_decode_binary(const unsigned char* in, unsigned char* out);

class CppSQLite3Binary {
 public:
  CppSQLite3Binary() = default;
  ~CppSQLite3Binary();
  CppSQLite3Binary(const CppSQLite3Binary&) = delete;
  CppSQLite3Binary& operator=(const CppSQLite3Binary&) = delete;

  void setBinary(const unsigned char* pBuf, int nLen);
  void setEncoded(const unsigned char* pBuf);
  const unsigned char* getEncoded();
  const unsigned char* getBinary();
  int getBinaryLength();
  unsigned char* allocBuffer(int nLen);
  void clear();

 private:
  unsigned char* mpBuf = nullptr;
  int mnBinaryLen = 0;
  int mnBufferLen = 0;
  int mnEncodedLen = 0;
  bool mbEncoded = false;
};
