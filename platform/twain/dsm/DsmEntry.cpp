// The manager library's one export.
#include "platform/twain/dsm/TDataSourceManager.h"

extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest,
                                                                     TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg,
                                                                     TW_MEMREF data)
{
    // Forwards all six arguments unchanged to the one process-wide manager, which is created on
    // the first call.
    return TDataSourceManager::Instance().Entry(origin, dest, group, dat, msg, data);
}
