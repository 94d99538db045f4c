#include "platform/console.h"

#include <algorithm>

#include "base/errors.h"
#include "platform/clock.h"

namespace tv {}  // namespace tv
