// Basic Win32-style types for the portable core. Sizes match the 32-bit
// Windows ABI in both build lanes (win32 and native -m32).
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windef.h>  // the system's own definitions win over ours
#else
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned long DWORD;
typedef long LONG;
typedef unsigned long ULONG;
typedef unsigned int UINT;
typedef int INT;
typedef float FLOAT;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef long long LONGLONG;
typedef unsigned long long ULONGLONG;
typedef int INT_PTR;
typedef unsigned int UINT_PTR;
typedef long LONG_PTR;
typedef unsigned long ULONG_PTR;
typedef unsigned long DWORD_PTR;
typedef void* HANDLE;
struct HWND__;
typedef HWND__* HWND;
typedef unsigned int WPARAM;
typedef long LPARAM;
typedef long LRESULT;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#endif

typedef const char* LPCTSTR;
typedef char TCHAR;

// An opaque iteration handle for lists and maps.
struct __POSITION {};
typedef __POSITION* POSITION;

static_assert(sizeof(void*) == 4, "the module is 32-bit: build with -m32 or the i686 toolchain");
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(WORD) == 2, "32-bit Windows type sizes");
