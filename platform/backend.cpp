// The one back end in use.
#include "platform/backend.h"

namespace {
Backend* current_backend = nullptr;
}

void platform_set_backend(Backend* backend) { current_backend = backend; }
Backend* platform_backend() { return current_backend; }
