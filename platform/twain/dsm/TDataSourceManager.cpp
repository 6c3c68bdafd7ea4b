#include "platform/twain/dsm/TDataSourceManager.h"
#include "platform/twain/dsm/DsmHooks.h"
#include "platform/win/module/Module.h"
#include "platform/win/prefix/FindFile.h"
#include "platform/win/prefix/Prefix.h"
#include "platform/win/prefix/ProfileFile.h"
#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kSection = "TWAIN";
constexpr const char* kDefaultKey = "DEFAULT SOURCE";

bool isAllZero(const TW_IDENTITY& id)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&id);
    return std::all_of(bytes, bytes + sizeof id, [](unsigned char b) { return b == 0; });
}

bool hasDsExtension(const AnsiString& name)
{
    return name.size() > 3 && SameText(std::string_view(name).substr(name.size() - 3), ".ds");
}

// Every *.ds under folder, at any depth; links are followed, so the linked
// installation's sources count.
void findPlugins(const AnsiString& folder, std::vector<AnsiString>& found, int depth = 0)
{
    if (depth > 8)
        return;
    TSearchRec rec;
    if (FindFirst(folder + "/*", faAnyFile, rec) != 0)
        return;
    do {
        if (rec.Name == "." || rec.Name == "..")
            continue;
        AnsiString path = folder + "/" + rec.Name;
        if (rec.Attr & faDirectory)
            findPlugins(path, found, depth + 1);
        else if (hasDsExtension(rec.Name))
            found.push_back(path);
    } while (FindNext(rec) == 0);
    FindClose(rec);
}

AnsiString textOf(const char* field, size_t size)
{
    return AnsiString(field, strnlen(field, size));
}

// What the user reads for a source: a device listed under an address (a SANE
// name such as "test:0") is shown by maker and model when its plugin gives
// them and neither is already part of the product name.
AnsiString displayNameOf(const TW_IDENTITY& id)
{
    AnsiString product = ProductNameOf(id);
    AnsiString maker = textOf(id.Manufacturer, sizeof id.Manufacturer);
    AnsiString model = textOf(id.ProductFamily, sizeof id.ProductFamily);
    if (maker.empty() || model.empty() || product.find(maker) != AnsiString::npos
        || product.find(model) != AnsiString::npos)
        return product;
    return maker + " " + model;
}

AnsiString fileNameOf(const AnsiString& path)
{
    auto slash = path.rfind('/');
    return path.substr(slash == AnsiString::npos ? 0 : slash + 1);
}

AnsiString recordedDefault()
{
    char buffer[2048] {};
    GetProfileStringA(kSection, kDefaultKey, "", buffer, sizeof buffer);
    return buffer;
}

}

TDataSourceManager& TDataSourceManager::Instance()
{
    static TDataSourceManager manager;
    return manager;
}

TDataSourceManager::~TDataSourceManager()
{
    // A search still running when the library goes is waited for.
    WaitForSearch();
}

TW_UINT16 TDataSourceManager::Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 dat,
                                    TW_UINT16 msg, TW_MEMREF data)
{
    if (!origin)
        return Fail(TWCC_BADVALUE);
    auto session = m_sessions.find(origin->Id);

    // The manager's own status may be asked for at any time.
    if (!dest && group == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET) {
        if (!data)
            return Fail(TWCC_BADVALUE);
        static_cast<TW_STATUS*>(data)->ConditionCode = m_condition;
        m_condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    if (!dest && group == DG_CONTROL && dat == DAT_PARENT) {
        if (msg == MSG_OPENDSM)
            return session == m_sessions.end() ? OpenManager(origin, data) : Fail(TWCC_SEQERROR);
        if (msg == MSG_CLOSEDSM)
            return session == m_sessions.end() ? Fail(TWCC_SEQERROR) : CloseManager(origin);
        return Fail(TWCC_BADPROTOCOL);
    }
    if (session == m_sessions.end())
        return Fail(TWCC_SEQERROR);

    if (!dest) {
        if (group == DG_CONTROL && dat == DAT_IDENTITY)
            return Identity(origin, session->second, msg, static_cast<TW_IDENTITY*>(data));
        return Fail(TWCC_BADPROTOCOL);
    }
    auto open = session->second.open.find(dest->Id);
    if (open == session->second.open.end()) {
        // A status request to a source that is not open answers for the
        // manager, which knows why the last call to it failed.
        if (group == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET && data) {
            static_cast<TW_STATUS*>(data)->ConditionCode = m_condition;
            m_condition = TWCC_SUCCESS;
            return TWRC_SUCCESS;
        }
        return Fail(TWCC_BADDEST);
    }
    return open->second->entry(origin, group, dat, msg, data);
}

TW_UINT16 TDataSourceManager::OpenManager(TW_IDENTITY* origin, TW_MEMREF data)
{
    if (!data)
        return Fail(TWCC_BADVALUE);
    if (!m_loaded)
        LoadPlugins();
    TW_UINT32 id = m_nextApplicationId++;
    Session& session = m_sessions[id];
    session.parent = *static_cast<TW_HANDLE*>(data);
    origin->Id = id;
    return TWRC_SUCCESS;
}

TW_UINT16 TDataSourceManager::CloseManager(TW_IDENTITY* origin)
{
    auto session = m_sessions.find(origin->Id);
    if (!session->second.open.empty())
        return Fail(TWCC_SEQERROR);
    m_sessions.erase(session);
    if (m_sessions.empty())
        UnloadPlugins();
    return TWRC_SUCCESS;
}

TW_UINT16 TDataSourceManager::Identity(TW_IDENTITY* origin, Session& session, TW_UINT16 msg, TW_IDENTITY* id)
{
    if (!id)
        return Fail(TWCC_BADVALUE);
    switch (msg) {
    case MSG_GETDEFAULT: {
        // The recorded choice, by name, without a device search; listed
        // sources answer with their whole record.
        AnsiString recorded = recordedDefault();
        for (const Source& known : KnownSources()) {
            if (!recorded.empty() && ProductNameOf(known.identity) == recorded) {
                *id = known.identity;
                return TWRC_SUCCESS;
            }
        }
        if (!recorded.empty()) {
            std::lock_guard lock(m_listMutex);
            *id = TW_IDENTITY {};
            std::strncpy(id->ProductName, recorded.c_str(), sizeof id->ProductName - 1);
            auto known = m_sourceIds.find(ProductNameOf(*id));
            if (known == m_sourceIds.end())
                known = m_sourceIds.emplace(ProductNameOf(*id), m_nextSourceId++).first;
            id->Id = known->second;
            return TWRC_SUCCESS;
        }
        Source source;
        if (!DefaultSource(source))
            return Fail(TWCC_NODS);
        *id = source.identity;
        return TWRC_SUCCESS;
    }
    case MSG_GETFIRST:
        session.listing = AllSources();
        session.next = 0;
        [[fallthrough]];
    case MSG_GETNEXT:
        if (session.next >= session.listing.size())
            return TWRC_ENDOFLIST;
        *id = session.listing[session.next++].identity;
        return TWRC_SUCCESS;
    case MSG_USERSELECT:
        return UserSelect(id);
    case MSG_OPENDS:
        return OpenSource(origin, session, id);
    case MSG_CLOSEDS:
        return CloseSource(origin, session, id);
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

// The selection's view of the sources while the search runs.
class TDataSourceManager::Listing : public TSourceListing {
public:
    explicit Listing(TDataSourceManager& manager) : m_manager(manager) { }

    bool Poll(std::vector<AnsiString>& names, std::vector<AnsiString>* products) override
    {
        // Read before the sources, so the poll that sees the search ended
        // also sees all it found.
        bool searching = m_manager.m_searching;
        sources = m_manager.KnownSources();
        names = DisplayNames(sources);
        if (products) {
            products->clear();
            for (const Source& s : sources)
                products->push_back(ProductNameOf(s.identity));
        }
        return searching;
    }

    std::vector<Source> sources; // as last polled

private:
    TDataSourceManager& m_manager;
};

TW_UINT16 TDataSourceManager::UserSelect(TW_IDENTITY* id)
{
    for (auto& plugin : m_plugins)
        if (plugin->embedded)
            List(*plugin);
    StartSearch();
    Listing listing(*this);
    std::vector<AnsiString> names;
    bool searching = listing.Poll(names, nullptr);
    if (listing.sources.empty() && !searching)
        return Fail(TWCC_NODS);
    AnsiString recorded = recordedDefault();
    int currentIndex = 0;
    for (size_t i = 0; i < listing.sources.size(); ++i)
        if (ProductNameOf(listing.sources[i].identity) == (recorded.empty() ? kEmbeddedDefault : recorded.c_str()))
            currentIndex = static_cast<int>(i);
    int chosen = SelectSourceFromUser(listing, currentIndex);
    if (chosen < 0 || static_cast<size_t>(chosen) >= listing.sources.size())
        return TWRC_CANCEL;
    // The choice becomes the system's default source, under its unique name.
    const Source& source = listing.sources[size_t(chosen)];
    WriteProfileStringA(kSection, kDefaultKey, ProductNameOf(source.identity).c_str());
    *id = source.identity;
    return TWRC_SUCCESS;
}

TW_UINT16 TDataSourceManager::OpenSource(TW_IDENTITY* origin, Session& session, TW_IDENTITY* id)
{
    // The source asked for, else the one the user chose last; only when none
    // was ever chosen does the embedded default stand in. A chosen scanner
    // that is gone is an error the user is told about in plain words, never
    // quietly replaced by another source.
    Source source;
    AnsiString wanted = isAllZero(*id) ? recordedDefault() : ProductNameOf(*id);
    bool found = wanted.empty() ? DefaultSource(source) : Find(wanted, source);
    if (!found) {
        if (!wanted.empty())
            SetSourceProblem(MissingSourceText(wanted));
        return Fail(TWCC_NODS);
    }
    if (session.open.count(source.identity.Id))
        return Fail(TWCC_SEQERROR);
    TW_IDENTITY opened = source.identity;
    TW_UINT16 rc = source.plugin->entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &opened);
    if (rc != TWRC_SUCCESS) {
        // The plugin knows why; its condition becomes the manager's.
        TW_STATUS status {};
        source.plugin->entry(origin, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        if (status.ConditionCode == TWCC_NODS) // listed earlier, gone now
            SetSourceProblem(MissingSourceText(displayNameOf(source.identity)));
        return Fail(status.ConditionCode ? status.ConditionCode : TWCC_BUMMER);
    }
    session.open[source.identity.Id] = source.plugin;
    *id = source.identity;
    return TWRC_SUCCESS;
}

TW_UINT16 TDataSourceManager::CloseSource(TW_IDENTITY* origin, Session& session, TW_IDENTITY* id)
{
    auto open = session.open.find(id->Id);
    if (open == session.open.end())
        return Fail(TWCC_NODS);
    TW_UINT16 rc = open->second->entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, id);
    if (rc != TWRC_SUCCESS) {
        TW_STATUS status {};
        open->second->entry(origin, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return Fail(status.ConditionCode ? status.ConditionCode : TWCC_BUMMER);
    }
    session.open.erase(open);
    return TWRC_SUCCESS;
}

AnsiString TDataSourceManager::MissingSourceText(const AnsiString& name)
{
    return "The scanner \"" + name
        + "\" is not available. Check that it is connected (cable or network) and switched on, and that "
          "\"scanimage -L\" lists it; or choose another scanner with \"TWAIN Source ...\".";
}

std::vector<AnsiString> TDataSourceManager::DisplayNames(const std::vector<Source>& sources)
{
    std::vector<AnsiString> names;
    for (const Source& s : sources)
        names.push_back(displayNameOf(s.identity));
    // Two that look alike are told apart by their unique names.
    std::vector<AnsiString> shown = names;
    for (size_t i = 0; i < names.size(); ++i) {
        AnsiString product = ProductNameOf(sources[i].identity);
        if (names[i] != product && std::count(names.begin(), names.end(), names[i]) > 1)
            shown[i] = names[i] + " (" + product + ")";
    }
    return shown;
}

void TDataSourceManager::LoadPlugins()
{
    std::vector<AnsiString> paths;
    findPlugins(VelPrefix::DataSourceDirectory(), paths);
    // The embedded default first, then by path, so the order is stable.
    std::sort(paths.begin(), paths.end(), [](const AnsiString& a, const AnsiString& b) {
        auto embedded = [](const AnsiString& p) { return SameText(fileNameOf(p), kEmbeddedDefaultFile); };
        if (embedded(a) != embedded(b))
            return embedded(a);
        return a < b;
    });
    for (const AnsiString& path : paths) {
        HMODULE module = LoadLibraryA(path.c_str());
        if (!module)
            continue;
        auto entry = reinterpret_cast<DSENTRYPROC>(GetProcAddress(module, "DS_Entry"));
        if (!entry) {
            FreeLibrary(module);
            continue;
        }
        auto plugin = std::make_unique<Plugin>();
        plugin->path = path;
        plugin->embedded = SameText(fileNameOf(path), kEmbeddedDefaultFile);
        plugin->module = module;
        plugin->entry = entry;
        m_plugins.push_back(std::move(plugin));
    }
    m_loaded = true;
}

void TDataSourceManager::UnloadPlugins()
{
    WaitForSearch();
    for (auto& plugin : m_plugins)
        FreeLibrary(plugin->module);
    m_plugins.clear();
    m_loaded = false;
}

std::vector<TW_IDENTITY> TDataSourceManager::ListNow(Plugin& plugin)
{
    std::vector<TW_IDENTITY> identities;
    TW_IDENTITY id {};
    for (TW_UINT16 rc = plugin.entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id); rc == TWRC_SUCCESS;
         rc = plugin.entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id)) {
        AnsiString name = ProductNameOf(id);
        if (!name.empty()) {
            std::lock_guard lock(m_listMutex);
            auto known = m_sourceIds.find(name);
            if (known == m_sourceIds.end())
                known = m_sourceIds.emplace(name, m_nextSourceId++).first;
            id.Id = known->second;
            identities.push_back(id);
        }
        id = TW_IDENTITY {};
    }
    return identities;
}

void TDataSourceManager::List(Plugin& plugin)
{
    if (!plugin.embedded)
        WaitForSearch();
    if (plugin.listed)
        return;
    std::vector<TW_IDENTITY> identities = ListNow(plugin);
    std::lock_guard lock(m_listMutex);
    plugin.identities = std::move(identities);
    plugin.listed = true;
}

void TDataSourceManager::StartSearch()
{
    WaitForSearch();
    std::vector<Plugin*> slow;
    for (auto& plugin : m_plugins)
        if (!plugin->embedded)
            slow.push_back(plugin.get());
    if (slow.empty())
        return;
    m_searching = true;
    m_search = std::thread([this, slow] {
        for (Plugin* plugin : slow) {
            std::vector<TW_IDENTITY> identities = ListNow(*plugin);
            std::lock_guard lock(m_listMutex);
            plugin->identities = std::move(identities);
            plugin->listed = true;
        }
        m_searching = false;
    });
}

void TDataSourceManager::WaitForSearch()
{
    if (m_search.joinable())
        m_search.join();
}

std::vector<TDataSourceManager::Source> TDataSourceManager::KnownSources()
{
    std::vector<Source> sources;
    std::lock_guard lock(m_listMutex);
    for (auto& plugin : m_plugins)
        for (const TW_IDENTITY& id : plugin->identities)
            sources.push_back({ id, plugin.get() });
    return sources;
}

std::vector<TDataSourceManager::Source> TDataSourceManager::AllSources()
{
    std::vector<Source> sources;
    for (auto& plugin : m_plugins) {
        List(*plugin);
        for (const TW_IDENTITY& id : plugin->identities)
            sources.push_back({ id, plugin.get() });
    }
    return sources;
}

bool TDataSourceManager::Find(const AnsiString& name, Source& found)
{
    if (name.empty())
        return false;
    for (auto& plugin : m_plugins) {
        List(*plugin);
        for (const TW_IDENTITY& id : plugin->identities) {
            if (ProductNameOf(id) == name) {
                found = { id, plugin.get() };
                return true;
            }
        }
    }
    return false;
}

bool TDataSourceManager::DefaultSource(Source& found)
{
    if (Find(recordedDefault(), found) || Find(kEmbeddedDefault, found))
        return true;
    std::vector<Source> all = AllSources();
    if (all.empty())
        return false;
    found = all.front();
    return true;
}
