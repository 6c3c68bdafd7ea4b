#include "platform/vcl/dialogs/qt/QtFileDialogBinding.h"
#include "platform/rtl/Exceptions.h"
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>

namespace {

QString FromAnsi(const AnsiString& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

AnsiString ToAnsi(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

// "JPEG-Format" and "*.jpg;*.jpeg" become "JPEG-Format (*.jpg *.jpeg)"; the
// dialog is told to hide the part in parentheses, so the list shows the name
// exactly as given.
QString ToNameFilter(const TFileFilter& filter)
{
    QString patterns = FromAnsi(filter.patterns).replace(QLatin1Char(';'), QLatin1Char(' ')).simplified();
    if (patterns.isEmpty())
        patterns = QStringLiteral("*");
    return FromAnsi(filter.name) + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

// The plain extension of an entry's first pattern ("*.bmp" gives "bmp");
// empty for patterns such as "*" or "scan*.jpg".
QString EntryExtension(const TFileFilter& filter)
{
    const QString first = FromAnsi(filter.patterns).split(QLatin1Char(';')).value(0).trimmed();
    if (!first.startsWith(QLatin1String("*.")))
        return {};
    const QString extension = first.mid(2);
    if (extension.isEmpty() || extension.contains(QLatin1Char('*')) || extension.contains(QLatin1Char('?')))
        return {};
    return extension;
}

} // namespace

QString QtFileDialogBinding::NameForEntry(const QString& path, const TFileFilter& filter)
{
    const QString extension = EntryExtension(filter);
    if (extension.isEmpty())
        return path;
    const QFileInfo info(path);
    const QString name = info.fileName();
    for (const QString& pattern : FromAnsi(filter.patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (QDir::match(pattern.trimmed(), name))
            return path;
    const QString suffix = info.suffix();
    // Leading-dot names (".bmp") have no extension to keep or replace.
    if (suffix.isEmpty() || info.completeBaseName().isEmpty())
        return path + QLatin1Char('.') + extension;
    // Another spelling of the same format stays ("photo.jpeg" for "*.jpg"); a
    // known other format is replaced; anything else is part of the name.
    const QMimeDatabase types;
    const QMimeType typed = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    const QMimeType wanted = types.mimeTypeForFile(QLatin1String("x.") + extension, QMimeDatabase::MatchExtension);
    if (typed.isDefault())
        return path + QLatin1Char('.') + extension;
    if (!wanted.isDefault() && (typed == wanted || typed.inherits(wanted.name())))
        return path;
    return path.left(path.size() - suffix.size()) + extension;
}

namespace {

// The toolkit's dialog asks before replacing a file, but has no idea of a
// folder or file that must exist; those checks run before it accepts, and a
// failed check keeps the dialog open, as the native dialogs do. The name's
// extension is settled first, so the question about replacing a file is
// asked about the file that will be written.
class SaveFileDialog : public QFileDialog {
public:
    SaveFileDialog(QWidget* parent, TOpenOptions options, std::vector<TFileFilter> filters, QStringList nameFilters)
        : QFileDialog(parent)
        , m_options(options)
        , m_filters(std::move(filters))
        , m_nameFilters(std::move(nameFilters))
    {
    }

    // The entry the user has chosen, as an index into the filters (-1: none).
    // With the details hidden the dialog may report the entry by its name
    // alone; either form identifies it.
    int ChosenEntry() const
    {
        const QString selected = selectedNameFilter();
        for (qsizetype i = 0; i < m_nameFilters.size() && size_t(i) < m_filters.size(); ++i)
            if (m_nameFilters[i] == selected || FromAnsi(m_filters[size_t(i)].name).trimmed() == selected.trimmed())
                return static_cast<int>(i);
        return -1;
    }

    void accept() override
    {
        QStringList files = selectedFiles();
        if (!files.isEmpty() && m_options.Contains(ofExtensionFollowsFilter) && !QFileInfo(files.first()).isDir()) {
            int entry = ChosenEntry();
            if (entry >= 0) {
                const QString named = QtFileDialogBinding::NameForEntry(files.first(), m_filters[size_t(entry)]);
                if (named != files.first()) {
                    // The name box takes a new name only while it lacks the focus.
                    QWidget* focus = focusWidget();
                    if (focus)
                        focus->clearFocus();
                    selectFile(named);
                    if (focus)
                        focus->setFocus();
                    files = selectedFiles();
                }
            }
        }
        if (!files.isEmpty()) {
            const QFileInfo info(files.first());
            if (!info.isDir()) {
                if (m_options.Contains(ofPathMustExist) && !QFileInfo(info.absolutePath()).isDir()) {
                    Refuse(tr("The folder of \"%1\" does not exist.\nCheck the name and try again.").arg(info.absoluteFilePath()));
                    return;
                }
                if (m_options.Contains(ofFileMustExist) && !info.exists()) {
                    Refuse(tr("\"%1\" does not exist.\nCheck the name and try again.").arg(info.absoluteFilePath()));
                    return;
                }
            }
        }
        QFileDialog::accept();
    }

private:
    void Refuse(const QString& text) { QMessageBox::warning(this, windowTitle(), text); }

    TOpenOptions m_options;
    std::vector<TFileFilter> m_filters;
    QStringList m_nameFilters;
};

} // namespace

std::unique_ptr<TFileDialogBinding> TFileDialogBinding::Create()
{
    return std::make_unique<QtFileDialogBinding>();
}

TFileDialogAnswer QtFileDialogBinding::ExecuteSave(const TFileDialogRequest& request)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw Exception("Cannot show a file dialog before the application is initialised");

    QStringList nameFilters;
    for (const TFileFilter& filter : request.filters)
        nameFilters << ToNameFilter(filter);
    SaveFileDialog dialog(QApplication::activeWindow(), request.options, request.filters, nameFilters);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.options.Contains(ofOverwritePrompt));
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setWindowTitle(request.title.empty() ? QFileDialog::tr("Save As") : FromAnsi(request.title));
    dialog.setDefaultSuffix(FromAnsi(request.defaultExt));

    if (!nameFilters.isEmpty()) {
        dialog.setNameFilters(nameFilters);
        dialog.selectNameFilter(nameFilters.value(request.filterIndex, nameFilters.first()));
    }

    // A name with a folder opens that folder; a bare name opens the initial
    // folder (or the working folder when none is set).
    const QString fileName = FromAnsi(request.fileName);
    QString folder = FromAnsi(request.initialDir);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::currentPath();
    const QFileInfo chosen(QDir(folder), fileName);
    if (fileName.contains(QLatin1Char('/'))) {
        dialog.setDirectory(chosen.absolutePath());
        dialog.selectFile(chosen.fileName());
    } else {
        dialog.setDirectory(folder);
        if (!fileName.isEmpty())
            dialog.selectFile(fileName);
    }

    if (!request.options.Contains(ofEnableSizing)) {
        dialog.setSizeGripEnabled(false);
        dialog.setFixedSize(dialog.sizeHint());
    }

    TFileDialogAnswer answer;
    if (dialog.exec() != QDialog::Accepted)
        return answer;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return answer;
    answer.accepted = true;
    answer.fileName = ToAnsi(QFileInfo(files.first()).absoluteFilePath());

    const int entry = dialog.ChosenEntry();
    answer.filterIndex = entry >= 0 ? entry : request.filterIndex;
    return answer;
}
