#pragma once
// The unit ID field codec now lives in common/ (the viewer builds unit frames too); kept so the
// receiver's includes stay as they are. Pure functions; any thread.

#include "common/unit_id_codec.h"
