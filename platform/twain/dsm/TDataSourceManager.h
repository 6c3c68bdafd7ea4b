#pragma once
// Our data source manager, the library that stands in for "TWAIN_32.DLL".
// It opens and closes for applications (assigning each its Id), finds the data
// sources as *.ds plugins anywhere under <Windows directory>/TWAIN_32/, answers
// the identity triplets (default, listing, the user's selection, open and
// close) and its own status, and passes every other triplet to the open source
// named as destination.
//
// The default source is the one recorded as "DEFAULT SOURCE" in section
// "TWAIN" of win.ini (the user's last choice in the selection), else the
// embedded virtual scanner, else the first source found. Opening the default
// when the recorded choice is gone fails (TWCC_NODS) with a plain-words
// reason for the program (TakeSourceProblem); the choice stays recorded.
//
// The selection opens at once with the sources already known: the embedded
// default's plugin is listed on the spot, the other plugins (SANE's device
// search takes seconds) on a worker thread started when the selection opens,
// whose result is kept for the session and refreshed at the next selection.
// Any other call into those plugins waits for a running search first.
//
// The selection shows SANE devices by maker and model (the product name, the
// unique device name, in brackets when two look alike); the unique name is
// what is recorded. Plugins are listed
// lazily, the virtual scanner's first, so opening the default does not wait
// for slower plugins to look for their devices.
#include "platform/rtl/AnsiString.h"
#include "platform/twain/protocol/TwainRecords.h"
#include "platform/win/core/Windows.h"
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TDataSourceManager {
public:
    static TDataSourceManager& Instance();
    ~TDataSourceManager();

    TW_UINT16 Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data);

    static constexpr const char* kEmbeddedDefault = "Virtual Scanner";
    static constexpr const char* kEmbeddedDefaultFile = "virtual-scanner.ds";

    // What the user reads when the scanner of that name cannot be found.
    static AnsiString MissingSourceText(const AnsiString& name);

private:
    struct Plugin {
        AnsiString path;
        HMODULE module { nullptr };
        DSENTRYPROC entry { nullptr };
        bool embedded { false };
        bool listed { false };
        std::vector<TW_IDENTITY> identities; // guarded by m_listMutex
    };
    struct Source {
        TW_IDENTITY identity;
        Plugin* plugin;
    };
    struct Session {
        TW_HANDLE parent { 0 };
        std::vector<Source> listing; // for MSG_GETFIRST / MSG_GETNEXT
        size_t next { 0 };
        std::map<TW_UINT32, Plugin*> open; // by source Id
    };

    TW_UINT16 Fail(TW_UINT16 condition)
    {
        m_condition = condition;
        return TWRC_FAILURE;
    }
    TW_UINT16 OpenManager(TW_IDENTITY* origin, TW_MEMREF data);
    TW_UINT16 CloseManager(TW_IDENTITY* origin);
    TW_UINT16 Identity(TW_IDENTITY* origin, Session& session, TW_UINT16 msg, TW_IDENTITY* id);
    TW_UINT16 UserSelect(TW_IDENTITY* id);
    TW_UINT16 OpenSource(TW_IDENTITY* origin, Session& session, TW_IDENTITY* id);
    TW_UINT16 CloseSource(TW_IDENTITY* origin, Session& session, TW_IDENTITY* id);

    void LoadPlugins();
    void UnloadPlugins();
    void List(Plugin& plugin);
    // The plugin's identities as it lists them now, with their Ids.
    std::vector<TW_IDENTITY> ListNow(Plugin& plugin);
    std::vector<Source> AllSources();
    // What is known without waiting for a search.
    std::vector<Source> KnownSources();
    void StartSearch();
    void WaitForSearch();
    class Listing;
    // The names the selection shows, in the order of sources.
    static std::vector<AnsiString> DisplayNames(const std::vector<Source>& sources);
    // The source of that product name (listing plugins until it is found).
    bool Find(const AnsiString& productName, Source& found);
    bool DefaultSource(Source& found);

    std::vector<std::unique_ptr<Plugin>> m_plugins;
    bool m_loaded { false };
    std::map<TW_UINT32, Session> m_sessions; // by application Id
    std::map<AnsiString, TW_UINT32> m_sourceIds; // product name -> Id, stable for the process
    TW_UINT32 m_nextApplicationId { 1 };
    TW_UINT32 m_nextSourceId { 1 };
    TW_UINT16 m_condition { TWCC_SUCCESS };

    std::mutex m_listMutex; // identities, listed flags and Ids, shared with the search
    std::thread m_search;
    std::atomic<bool> m_searching { false };
};
