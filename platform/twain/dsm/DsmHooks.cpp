#include "platform/twain/dsm/DsmHooks.h"
#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_mutex;
TSelectSourceHook g_select;
TSourceDialogHook g_dialog;
TSourceMessageHook g_message;
TScanProgressHook g_progress;

// Hooks are installed on one thread and called on others: each is stored and
// copied out under the lock, and called outside it.
template<typename Hook> void Store(Hook& slot, Hook hook)
{
    std::lock_guard lock(g_mutex);
    slot = std::move(hook);
}

template<typename Hook> Hook Load(const Hook& slot)
{
    std::lock_guard lock(g_mutex);
    return slot;
}

}

void SetSelectSourceHook(TSelectSourceHook hook) { Store(g_select, std::move(hook)); }
void SetSourceDialogHook(TSourceDialogHook hook) { Store(g_dialog, std::move(hook)); }
void SetSourceMessageHook(TSourceMessageHook hook) { Store(g_message, std::move(hook)); }
void SetScanProgressHook(TScanProgressHook hook) { Store(g_progress, std::move(hook)); }

void ReportScanProgress(int percent)
{
    if (TScanProgressHook hook = Load(g_progress))
        hook(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}

int SelectSourceFromUser(const std::vector<AnsiString>& names, int current)
{
    if (const char* scripted = std::getenv("VELMORA_TWAIN_SELECT")) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == scripted)
                return static_cast<int>(i);
        return -1;
    }
    TSelectSourceHook hook = Load(g_select);
    if (!hook)
        return -1;
    int chosen = hook(names, current);
    return chosen >= 0 && static_cast<size_t>(chosen) < names.size() ? chosen : -1;
}

std::optional<bool> AskSourceDialog(const AnsiString& sourceName)
{
    TSourceDialogHook hook = Load(g_dialog);
    if (!hook)
        return std::nullopt;
    return hook(sourceName);
}

void ShowSourceMessage(const AnsiString& sourceName, const AnsiString& text)
{
    if (TSourceMessageHook hook = Load(g_message))
        hook(sourceName, text);
}
