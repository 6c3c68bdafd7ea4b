/*
 * Shows a modal dialog with a list and Select/Cancel buttons, and reports the row the user picked.
 * The list overload wraps a fixed list as a poll that finishes at once. The poll overload asks the
 * callback for the current entries, first before the dialog shows and then every kPollMs while the
 * callback returns true. During that time it shows a busy cursor. On accept with a row chosen it
 * writes the row to index and returns true. Otherwise index is left as it was.
 */
#include "platform/vcl/forms/SelectionDialog.h"
#include "platform/vcl/forms/qt/QtRuntime.h"
#include "platform/vcl/forms/qt/QtWidgetBinding.h"
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How often a live list asks for more entries.
constexpr int kPollMs = 50;

}

bool ShowSelectionDialog(const AnsiString& title, const AnsiString& label, const std::vector<AnsiString>& items,
    int& index)
{
    // The poll hands over the whole list and returns false, so no timer is ever started.
    return ShowSelectionDialog(title, label, [&items](std::vector<AnsiString>& now) {
        now = items;
        return false;
    }, index);
}

bool ShowSelectionDialog(const AnsiString& title, const AnsiString& label, const TSelectionPoll& poll, int& index)
{
    // The Qt application must exist before any widget is built.
    qtrt::EnsureApplication(0, nullptr);
    QDialog dialog;
    dialog.setWindowTitle(qtbind::ToQString(title));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(qtbind::ToQString(label), &dialog));
    auto* list = new QListWidget(&dialog);
    list->setObjectName("sources");
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* select = buttons->button(QDialogButtonBox::Ok);
    select->setText("Select");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A double-click on an entry accepts the dialog just as Select does.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(320, 240);

    // items is the list as last shown; first stays true only during the first refresh.
    std::vector<AnsiString> items;
    bool first = true;
    QTimer timer;
    timer.setInterval(kPollMs);
    // Fills the list from a poll, keeping the user's entry chosen.
    auto refresh = [&] {
        std::vector<AnsiString> now;
        bool more = poll(now);
        // The list is rebuilt only when the entries differ, so a steady poll leaves the user's row
        // and scroll alone.
        if (now != items) {
            AnsiString chosen;
            // On the first fill, the caller's index names the entry to choose. Later, the text of
            // the current row is looked up in the old items, which the widget still shows.
            // Example: {a,b,c} with b chosen, then a poll of {x,c,b}, gives row 2. If b has gone,
            // row 0 is chosen.
            if (first && index >= 0 && size_t(index) < now.size())
                chosen = now[size_t(index)];
            else if (list->currentRow() >= 0)
                chosen = items[size_t(list->currentRow())];
            items = now;
            list->clear();
            int row = items.empty() ? -1 : 0;
            for (size_t i = 0; i < items.size(); ++i) {
                list->addItem(qtbind::ToQString(items[i]));
                if (!chosen.empty() && items[i] == chosen)
                    row = int(i);
            }
            list->setCurrentRow(row);
        } else if (first && list->count() > 0) {
            list->setCurrentRow(index >= 0 && index < list->count() ? index : 0);
        }
        first = false;
        // Select is enabled only while there is an entry to pick.
        select->setEnabled(list->count() > 0);
        // A poll reporting no more stops further polls and drops the busy cursor.
        if (!more) {
            timer.stop();
            dialog.unsetCursor();
        }
        return more;
    };
    // The first poll runs before the dialog shows; the timer starts only if that poll wants more.
    if (refresh()) {
        dialog.setCursor(Qt::BusyCursor);
        QObject::connect(&timer, &QTimer::timeout, &dialog, refresh);
        timer.start();
    }
    bool accepted = dialog.exec() == QDialog::Accepted;
    // Stopping the timer here ends polling before the locals the refresh lambda captures go out of
    // scope.
    timer.stop();
    // Cancel, or an accept with no row, returns false without touching index.
    if (!accepted || list->currentRow() < 0)
        return false;
    index = list->currentRow();
    return true;
}
