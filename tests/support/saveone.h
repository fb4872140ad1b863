#pragma once

#include "logging/logstore.h"

// One record saved in a transaction of its own, for tests that build a log record by record;
// the program's writer saves the records waiting together.
inline bool saveOne(LogStore &store, const LogRecord &record)
{
    return store.saveRecs({&record, 1});
}
