// The framework's pointer-array layout as a host lays out its handshake
// answer.
#pragma once

#include <cstdint>

struct HostArray {
    void* vtable;
    void** slots;
    int32_t count;
    int32_t capacity;
    int32_t growth;
};
