/*
 * Runs one open source's protocol states, 4 to 7, for the triplets every source answers alike.
 * Entry records the caller, answers status, applies any scripted failure, then dispatches by group
 * and data type. It changes m_state only when the guarded call succeeds. Device work goes to the
 * virtual hooks, and their results reach the program as posted SourceEventMessage events. Those
 * events return through MSG_PROCESSEVENT, where ProcessEvent turns them into protocol messages.
 * Each failure stores a condition code, which the next DAT_STATUS read returns and clears.
 */
#include "platform/twain/sources/TDataSource.h"
#include "platform/twain/dsm/DsmHooks.h"
#include "platform/win/core/Messages.h"
#include "platform/win/memory/GlobalMemory.h"
#include <cstring>

UINT TDataSource::SourceEventMessage()
{
    // The function-local static is initialised once per process in a thread-safe way. The same
    // string always yields the same message number.
    static UINT message = RegisterWindowMessage("Velmora TWAIN source event");
    return message;
}

void TDataSource::Report(WPARAM event) const
{
    // m_parent is atomic because a worker thread may call Report while Entry stores a new window
    // at enable.
    HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(m_parent.load()));
    // lParam carries this source's Id, so ProcessEvent can ignore events that belong to another
    // source posting to the same window.
    PostMessage(parent, SourceEventMessage(), event, static_cast<LPARAM>(m_identity.Id));
}

void TDataSource::ScanOrAskFirst(bool showUI)
{
    // With the source's own UI, the request is posted and the dialog runs later from the program's
    // loop through ProcessEvent and AskDialog.
    if (showUI)
        Report(kShowDialog);
    else
        StartScan();
}

TW_UINT16 TDataSource::AskDialog()
{
    // The dynamic_cast gives nullptr when the derived class is not a TSourceDialogModel.
    return OnDialogAnswered(AskSourceDialog(ProductNameOf(m_identity), dynamic_cast<TSourceDialogModel*>(this)));
}

void TDataSource::Shutdown()
{
    // States 5 to 7 all mean enabled, so a scan or transfer in progress is stopped before the
    // source is closed.
    if (m_state >= 5)
        OnDisable();
    m_state = 4;
}

TW_UINT16 TDataSource::Entry(TW_IDENTITY* origin, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    // A null origin keeps the identity from the previous call.
    if (origin)
        m_application = *origin;
    // Status is answered before scripted failures, so tests can always read the condition. Reading
    // it clears the code, so a second read reports TWCC_SUCCESS.
    if (dat == DAT_STATUS && msg == MSG_GET && group == DG_CONTROL) {
        if (!data)
            return Fail(TWCC_BADVALUE);
        auto* status = static_cast<TW_STATUS*>(data);
        status->ConditionCode = m_condition;
        status->Reserved = 0;
        m_condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    TW_UINT16 scripted = TWCC_SUCCESS;
    if (ScriptedFailure(group, dat, msg, scripted))
        return Fail(scripted);
    // DAT_IMAGEFILEXFER skips the null check, so it reaches the final TWCC_BADPROTOCOL instead of
    // TWCC_BADVALUE.
    if (!data && dat != DAT_IMAGEFILEXFER)
        return Fail(TWCC_BADVALUE);

    if (group == DG_CONTROL) {
        switch (dat) {
        case DAT_CAPABILITY:
            return SetCapability(msg, static_cast<TW_CAPABILITY*>(data));
        case DAT_USERINTERFACE: {
            auto* ui = static_cast<TW_USERINTERFACE*>(data);
            if (msg == MSG_ENABLEDS) {
                if (m_state != 4)
                    return Fail(TWCC_SEQERROR);
                // The window is stored before OnEnable, so any event that OnEnable posts, such as
                // kShowDialog, reaches it.
                m_parent = ui->hParent;
                TW_UINT16 rc = OnEnable(ui->ShowUI != TW_FALSE);
                // On failure the source stays in state 4, and the program may try to enable it
                // again.
                if (rc == TWRC_SUCCESS)
                    m_state = 5;
                return rc;
            }
            if (msg == MSG_DISABLEDS) {
                if (m_state != 5)
                    return Fail(TWCC_SEQERROR);
                OnDisable();
                m_state = 4;
                return TWRC_SUCCESS;
            }
            break;
        }
        case DAT_EVENT:
            if (msg == MSG_PROCESSEVENT)
                return ProcessEvent(static_cast<TW_EVENT*>(data));
            break;
        case DAT_PENDINGXFERS: {
            auto* pending = static_cast<TW_PENDINGXFERS*>(data);
            if (msg == MSG_ENDXFER) {
                if (m_state != 6 && m_state != 7)
                    return Fail(TWCC_SEQERROR);
                pending->Count = OnEndTransfer();
                // If OnEndTransfer returns 2, or 0xFFFF when unknown, the state is 6 and the next
                // native transfer is allowed. If it returns 0, the state is 5 and the source waits
                // for the next MSG_XFERREADY.
                m_state = pending->Count ? 6 : 5;
                return TWRC_SUCCESS;
            }
            if (msg == MSG_RESET) {
                if (m_state != 6 && m_state != 7)
                    return Fail(TWCC_SEQERROR);
                OnReset();
                pending->Count = 0;
                m_state = 5;
                return TWRC_SUCCESS;
            }
            break;
        }
        default:
            break;
        }
    } else if (group == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET) {
        // State 7 needs MSG_ENDXFER before another image can be transferred.
        if (m_state != 6)
            return Fail(TWCC_SEQERROR);
        TW_UINT32 handle = 0;
        TW_UINT16 rc = OnNativeTransfer(handle);
        // Only TWRC_XFERDONE writes the handle and moves to state 7. Other codes leave the state
        // at 6 and the output untouched.
        if (rc == TWRC_XFERDONE) {
            *static_cast<TW_UINT32*>(data) = handle;
            m_state = 7;
        }
        return rc;
    }
    return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 TDataSource::SetCapability(TW_UINT16 msg, TW_CAPABILITY* cap)
{
    // Only MSG_SET of ICAP_XFERMECH to TWSX_NATIVE, in state 4, succeeds. It changes nothing,
    // because native is the only mechanism Entry serves.
    if (msg != MSG_SET)
        return Fail(TWCC_CAPBADOPERATION);
    if (m_state != 4)
        return Fail(TWCC_SEQERROR);
    if (cap->Cap != ICAP_XFERMECH)
        return Fail(TWCC_CAPUNSUPPORTED);
    // The size is checked before the block is locked, so the memcpy cannot read past the block.
    if (cap->ConType != TWON_ONEVALUE || GlobalSize(cap->hContainer) < sizeof(TW_ONEVALUE))
        return Fail(TWCC_BADVALUE);
    TW_ONEVALUE value;
    void* block = GlobalLock(cap->hContainer);
    if (!block)
        return Fail(TWCC_BADVALUE);
    std::memcpy(&value, block, sizeof value);
    GlobalUnlock(cap->hContainer);
    if (value.ItemType != TWTY_UINT16 || value.Item != TWSX_NATIVE)
        return Fail(TWCC_BADVALUE);
    return TWRC_SUCCESS;
}

TW_UINT16 TDataSource::ProcessEvent(TW_EVENT* event)
{
    // The message is cleared first, so every early return reports MSG_NULL.
    event->TWMessage = MSG_NULL;
    // Events only mean something while the source is enabled.
    if (m_state < 5)
        return Fail(TWCC_SEQERROR);
    auto* msg = static_cast<MSG*>(event->pEvent);
    // Messages that are not this source's go back as TWRC_NOTDSEVENT, for the program to dispatch
    // itself.
    if (!msg || msg->message != SourceEventMessage() || static_cast<TW_UINT32>(msg->lParam) != m_identity.Id)
        return TWRC_NOTDSEVENT;
    // kShowDialog lies above 0xFFFF, so it is tested before the private-event range. Other values
    // above 0xFFFF go to OnPrivateEvent, and values up to 0xFFFF, such as MSG_XFERREADY, pass
    // through unchanged.
    TW_UINT16 reported = msg->wParam == kShowDialog ? AskDialog()
        : msg->wParam > 0xFFFF                       ? OnPrivateEvent(msg->wParam)
                                                     : static_cast<TW_UINT16>(msg->wParam);
    if (reported == MSG_XFERREADY) {
        // TWMessage is still MSG_NULL here, so the program sees the event as handled and acts on
        // nothing.
        if (m_state != 5)
            return TWRC_DSEVENT; // a late report after the transfer began
        m_state = 6;
    }
    event->TWMessage = reported;
    return TWRC_DSEVENT;
}
