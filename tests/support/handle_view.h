// White-box looks at a handle for the unit tests, which see the record as
// the library keeps it (store/handle.h).
#pragma once

#include "store/handle.h"

namespace handle_view {

// A copy of handle (by default an empty record) whose tag is not the live
// one: what a closed or foreign handle looks like to the exports.
inline IntlHandle Untagged(const IntlHandle &handle = IntlHandle{})
{
    IntlHandle copy = handle;
    copy.tag = static_cast<uint16_t>(INTL_HANDLE_TAG ^ 0x0007);
    return copy;
}

} // namespace handle_view
