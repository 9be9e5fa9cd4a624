#include "record-ui/VoiceRecorder.h"

#include "app/base/RecordResultWindow.h"
#include "app/controls/Alert.h"
#include "app/controls/Toast.h"
#include "app/prefs/RecSettings.h"
#include "platform/Folders.h"
#include "platform/NewFile.h"
#include "platform/Screens.h"
#include "record-ui/MicPicker.h"
#include "record-ui/RecordControls.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QtConcurrent/QtConcurrent>

#include <qcorofuture.h>

#include <chrono>

namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

VoiceRecorder::Parts completed(VoiceRecorder::Parts parts)
{
    if (!parts.opener)
        parts.opener = VoiceCapture::soundServer();
    if (!parts.device)
        parts.device = &RecSettings::micDevice;
    if (!parts.folder)
        parts.folder = &RecSettings::folder;
    if (!parts.allowed)
        parts.allowed = [] { return true; };
    if (!parts.now)
        parts.now = &steadySeconds;
    if (!parts.wallClock)
        parts.wallClock = &QDateTime::currentDateTime;
    return parts;
}

// The worker halves of starting, finishing and dropping a note: opening a source and closing
// a file may take a while.
// WORKAROUND: started from plain functions so that each coroutine awaits a named future; g++ 12
// destroys temporaries of a co_await full-expression twice.
// A future's result must be copyable, hence the box.
using StartedCapture = std::shared_ptr<Result<std::unique_ptr<VoiceCapture>>>;

QFuture<StartedCapture> openCapture(const QString& path, const QString& device, const VoiceCapture::Opener& opener)
{
    return QtConcurrent::run([path, device, opener] {
        return std::make_shared<Result<std::unique_ptr<VoiceCapture>>>(VoiceCapture::start(path, device, opener));
    });
}

QFuture<std::optional<QString>> finishCapture(const std::shared_ptr<VoiceCapture>& capture)
{
    return QtConcurrent::run([capture] { return capture->finish(); });
}

QFuture<void> discardCapture(const std::shared_ptr<VoiceCapture>& capture)
{
    return QtConcurrent::run([capture] { capture->discard(); });
}

} // namespace

VoiceRecorder::VoiceRecorder()
    : VoiceRecorder(Parts {})
{
}

VoiceRecorder::VoiceRecorder(Parts parts)
    : m_parts(completed(std::move(parts)))
    , m_controls(std::make_unique<RecordControls>())
{
    const QPointer<VoiceRecorder> self(this);
    const auto relay = [self](void (VoiceRecorder::*step)()) {
        return [self, step] {
            if (self)
                (self.data()->*step)();
        };
    };
    m_controls->onStop = relay(&VoiceRecorder::stop);
    m_controls->onPause = relay(&VoiceRecorder::togglePause);
    m_controls->onRestart = relay(&VoiceRecorder::restart);
    m_controls->onDiscard = relay(&VoiceRecorder::discard);
}

VoiceRecorder::~VoiceRecorder()
{
    hideControls();
    // A note still running at the end keeps what was said: its file is completed.
    if (m_capture)
        m_capture->finish();
}

QString VoiceRecorder::fileName(const QDateTime& at)
{
    return QStringLiteral("Голос ") + at.toString(QStringLiteral("yyyy-MM-dd 'в' HH.mm.ss")) + QStringLiteral(".m4a");
}

MicPicker* VoiceRecorder::picker() const
{
    return m_picker;
}

QString VoiceRecorder::currentFile() const
{
    return m_capture ? m_capture->path() : QString();
}

double VoiceRecorder::elapsedSec() const
{
    return m_accumulated + (m_runningSince ? m_parts.now() - *m_runningSince : 0);
}

void VoiceRecorder::changed()
{
    if (onChange)
        onChange();
}

// The recordings folder, else Movies/Quobix; the name is reserved there at once (" 2", " 3" …
// when a note of the same second exists), so no note is ever written over another file.
std::optional<QString> VoiceRecorder::newFile() const
{
    QString folder = m_parts.folder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        folder = QDir(Folders::movies()).filePath(QStringLiteral("Quobix"));
        if (!QDir().mkpath(folder))
            return std::nullopt;
    }
    const QString stem = fileName(m_parts.wallClock()).chopped(4);
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? stem : stem + QStringLiteral(" %1").arg(n);
        const QString path = QDir(folder).filePath(name + QStringLiteral(".m4a"));
        const auto reservation = NewFile::reserve(path);
        if (reservation.outcome == NewFile::Reservation::Outcome::created)
            return path;
        if (reservation.outcome == NewFile::Reservation::Outcome::failed)
            return std::nullopt;
    }
    return std::nullopt;
}

void VoiceRecorder::start()
{
    if (m_busy || m_capture)
        return;
    m_busy = true;
    run(this);
}

QCoro::Task<> VoiceRecorder::run(QPointer<VoiceRecorder> self)
{
    const auto fail = [self](const QString& text) {
        Toast::show(text);
        self->m_busy = false;
        self->changed();
    };
    if (!self->m_parts.allowed()) {
        fail(QStringLiteral(
            "Нет доступа к микрофону: настройки системы → Конфиденциальность → Микрофон → включите Quobix"));
        co_return;
    }
    co_await RecSettings::defaultInputKnown();
    if (!self)
        co_return;
    const auto device = self->m_parts.device();
    if (!device) {
        fail(QStringLiteral("Микрофон не найден — подключите микрофон"));
        co_return;
    }
    const QString cannot = QStringLiteral("Не получилось включить микрофон «") + device->name + QStringLiteral("»");
    const auto file = self->newFile();
    if (!file) {
        fail(cannot);
        co_return;
    }
    QFuture<StartedCapture> opening = openCapture(*file, device->id, self->m_parts.opener);
    const StartedCapture started = co_await opening;
    if (!self) {
        if (started->ok())
            started->value()->discard();
        else
            QFile::remove(*file);
        co_return;
    }
    if (!started->ok()) {
        QFile::remove(*file);
        fail(cannot);
        co_return;
    }
    self->m_capture = std::move(started->value());
    self->m_accumulated = 0;
    self->m_runningSince = self->m_parts.now();
    self->m_paused = false;
    self->showControls();
    self->m_busy = false;
    self->changed();
}

void VoiceRecorder::showControls()
{
    auto* picker = new MicPicker(false, false);
    picker->setFixedWidth(200);
    const QPointer<VoiceRecorder> self(this);
    picker->changed = [self] {
        if (self)
            self->switchMicrophone();
    };
    m_picker = picker;
    if (const auto screen = Screens::underCursor())
        m_controls->show(*screen, true, picker);
    else
        delete picker;
    refreshClock();
    auto* timer = new QTimer(this);
    timer->setInterval(500);
    connect(timer, &QTimer::timeout, this, &VoiceRecorder::refreshClock);
    timer->start();
    m_timer = timer;
}

void VoiceRecorder::hideControls()
{
    delete m_timer.data();
    m_controls->hide();
    m_picker = nullptr;
}

void VoiceRecorder::refreshClock()
{
    m_controls->update(RecordResultWindow::clock(elapsedSec()), m_paused);
}

void VoiceRecorder::switchMicrophone()
{
    const auto device = m_parts.device();
    if (!device)
        return;
    if (m_capture && !m_capture->use(device->id))
        Toast::show(QStringLiteral("Не получилось переключиться на «") + device->name + QStringLiteral("»"));
    if (m_picker)
        m_picker->refresh();
}

void VoiceRecorder::togglePause()
{
    if (!m_capture || m_busy)
        return;
    if (m_paused) {
        m_runningSince = m_parts.now();
    } else {
        m_accumulated += m_runningSince ? m_parts.now() - *m_runningSince : 0;
        m_runningSince.reset();
    }
    m_paused = !m_paused;
    m_capture->setPaused(m_paused);
    refreshClock();
}

void VoiceRecorder::stop()
{
    if (!m_capture || m_busy)
        return;
    m_busy = true;
    const double total = elapsedSec();
    hideControls();
    finishRun(this, total);
}

QCoro::Task<> VoiceRecorder::finishRun(QPointer<VoiceRecorder> self, double totalSec)
{
    // The capture leaves the recorder while its file closes on a worker; busy stands for it.
    std::shared_ptr<VoiceCapture> capture(std::move(self->m_capture));
    QFuture<std::optional<QString>> finishing = finishCapture(capture);
    const auto file = co_await finishing;
    if (!self)
        co_return;
    self->m_busy = false;
    self->changed();
    if (!file) {
        Toast::show(QStringLiteral("Запись голоса пустая: микрофон не прислал звук"));
        co_return;
    }
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(*file)});
    QGuiApplication::clipboard()->setMimeData(data);
    Toast::show(QStringLiteral("Голос записан (") + RecordResultWindow::clock(totalSec)
        + QStringLiteral(") и скопирован — вставьте Ctrl+V в мессенджер или письмо"));
}

bool VoiceRecorder::confirm(const QString& title, const QString& button)
{
    Alert alert(title, QStringLiteral("То, что уже записано, удалится."), {button, QStringLiteral("Отмена")});
    return alert.run() == 0 && m_capture && !m_busy;
}

void VoiceRecorder::discard()
{
    if (!m_capture || m_busy)
        return;
    if (!confirm(QStringLiteral("Удалить запись голоса?"), QStringLiteral("Удалить")))
        return;
    m_busy = true;
    hideControls();
    dropRun(this, [] { Toast::show(QStringLiteral("Запись голоса удалена")); });
}

void VoiceRecorder::restart()
{
    if (!m_capture || m_busy)
        return;
    if (!confirm(QStringLiteral("Начать запись голоса заново?"), QStringLiteral("Начать заново")))
        return;
    m_busy = true;
    hideControls();
    const QPointer<VoiceRecorder> self(this);
    dropRun(this, [self] {
        if (self)
            self->start();
    });
}

QCoro::Task<> VoiceRecorder::dropRun(QPointer<VoiceRecorder> self, std::function<void()> then)
{
    std::shared_ptr<VoiceCapture> capture(std::move(self->m_capture));
    QFuture<void> discarding = discardCapture(capture);
    co_await discarding;
    if (!self)
        co_return;
    self->m_busy = false;
    self->changed();
    then();
}
