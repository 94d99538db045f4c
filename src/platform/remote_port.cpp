#include "platform/remote_port.h"

#include "base/errors.h"

namespace tv {

}  // namespace tv
