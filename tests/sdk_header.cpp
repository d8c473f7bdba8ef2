// The SDK's header alone: it must compile first and without warnings in every language version a game uses.
#include <vexlar/sdk.h>

static_assert(VEXLAR_VERSION_MAJOR >= 1 && VEXLAR_VERSION_MINOR >= 0 && VEXLAR_VERSION_PATCH >= 0);
