#include "twain/dsm/DsmHooks.h"
#include <chrono>
#include <cstdlib>
#include <thread>
#include <mutex>

namespace {

std::mutex g_mutex;
TSelectSourceHook g_select;
TSourceDialogHook g_dialog;
TSourceMessageHook g_message;
AnsiString g_problem;
TScanProgressHook g_progress;

}

void SetSelectSourceHook(TSelectSourceHook hook)
{
    std::lock_guard lock(g_mutex);
    g_select = std::move(hook);
}

void SetSourceDialogHook(TSourceDialogHook hook)
{
    std::lock_guard lock(g_mutex);
    g_dialog = std::move(hook);
}

void SetSourceMessageHook(TSourceMessageHook hook)
{
    std::lock_guard lock(g_mutex);
    g_message = std::move(hook);
}

void SetScanProgressHook(TScanProgressHook hook)
{
    std::lock_guard lock(g_mutex);
    g_progress = std::move(hook);
}

void ReportScanProgress(int percent)
{
    TScanProgressHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_progress;
    }
    if (hook)
        hook(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}

int SelectSourceFromUser(TSourceListing& listing, int current)
{
    std::vector<AnsiString> names, products;
    if (const char* scripted = std::getenv("VELMORA_TWAIN_SELECT")) {
        while (listing.Poll(names, &products))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == scripted || (i < products.size() && products[i] == scripted))
                return static_cast<int>(i);
        return -1;
    }
    TSelectSourceHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_select;
    }
    if (!hook)
        return -1;
    return hook(listing, current);
}

std::optional<bool> AskSourceDialog(const AnsiString& sourceName, TSourceDialogModel* model)
{
    TSourceDialogHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_dialog;
    }
    if (!hook)
        return std::nullopt;
    return hook(sourceName, model);
}

void ShowSourceMessage(const AnsiString& sourceName, const AnsiString& text)
{
    TSourceMessageHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_message;
    }
    if (hook)
        hook(sourceName, text);
}

void SetSourceProblem(const AnsiString& text)
{
    std::lock_guard lock(g_mutex);
    g_problem = text;
}

AnsiString TakeSourceProblem()
{
    std::lock_guard lock(g_mutex);
    AnsiString text = std::move(g_problem);
    g_problem.clear();
    return text;
}
