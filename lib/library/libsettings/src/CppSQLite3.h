#pragma once

// The SQLite wrapper in one include.
#include "CppSQLite3Binary.h"
#include "CppSQLite3Buffer.h"
#include "CppSQLite3DB.h"
#include "CppSQLite3Exception.h"
#include "CppSQLite3Query.h"
#include "CppSQLite3Statement.h"
#include "CppSQLite3Table.h"
