// The handshake with the host: "Compile Data" code 0 lends the host's three
// formula maps, its callback, default data source, image list, field-name
// dictionary, allocator pair and finance-field table. Run once in the
// module's life by the formula manager's first initialisation.
//
// Whatever the host answers, the module ends with three maps: an answer of
// fewer than 9 slots (or none) is treated as no answer, and the module makes
// three empty maps of its own. The host's allocator pair is taken only as a
// pair (slots 8 and 9 both set).
#pragma once

#include "formula/Allocators.h"
#include "formula/ExprNameMap.h"
#include "framework/core/Types.h"

class CExpression;

// Registers the built-in functions into a function map; the handshake calls
// it only for a map that holds no built-in yet.
typedef void (*PFN_REGISTER_BUILTINS)(CExprNameMap* pFunctionMap);
// The registration the handshake runs (null: the built-in table,
// RegisterBuiltinFunctions).
void SetBuiltinRegistration(PFN_REGISTER_BUILTINS pfnRegister) noexcept;

// The host callback of slot 3 (standard C calling convention).
typedef void (FORMULA_CDECL* PFN_HOST_CALLBACK)();

// Stores a non-null window as the host main window (else keeps the stored
// one). Does nothing more while any of the three shared maps is set.
// Otherwise asks the host (code 0, lParam 0) and reads its answer as
// described above, registers the built-ins into the function map when it has
// none, and stores the three maps as the shared maps of both sets. Returns
// the expression map. Never throws.
CExprNameMap* AttachHost(HWND hWnd);

// The maps of the module's second set, read by the other subsystems (the
// same pointers as GetSharedExprMap and its companions).
CExprNameMap* GetHostExprMap() noexcept;
CExprNameMap* GetHostVarMap() noexcept;
CExprNameMap* GetHostFuncMap() noexcept;
// Whether the module made the maps itself (then it deletes them).
bool HostMapsAreOwn() noexcept;

// What the handshake kept of the host's answer (null when not given).
PFN_HOST_CALLBACK GetHostCallback() noexcept;
void* GetHostImageList() noexcept;
void* GetHostFieldNames() noexcept;
void* GetHostFinanceFieldTable() noexcept;

// Forgets what the handshake borrowed (both sets of shared maps, the default
// data source, the data-source window and the kept slots), so that the next
// AttachHost asks the host again; the maps the module made itself are
// deleted with their values, the host's are left alone. The current
// allocator pair stays. For the manager's final teardown and for tests.
void DetachHost() noexcept;

// The formula of the host's expression map whose name, upper-cased, is the
// upper-cased text exactly; null when there is no map or no such formula.
CExpression* FindExpressionByName(LPCSTR lpszName);
