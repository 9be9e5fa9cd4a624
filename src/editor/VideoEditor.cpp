#include "editor/VideoEditor.h"

#include "app/controls/Alert.h"
#include "app/controls/Opener.h"
#include "app/controls/PillButton.h"
#include "app/controls/ProgressBar.h"
#include "app/look/Brand.h"
#include "app/look/LabelColor.h"
#include "app/look/PixelFont.h"
#include "app/look/SymbolArt.h"
#include "app/look/SymbolIcon.h"
#include "editor/CutTimeline.h"
#include "editor/EditorKeys.h"
#include "editor/EditorTool.h"
#include "editor/PlayerSurface.h"
#include "editor/StatusLine.h"
#include "editor/TimelineScroll.h"
#include "platform/media/PreviewPlayer.h"
#include "video/Transcriber.h"
#include "video/VideoCut.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The editor's window: its close button asks the editor first.
class EditorWindow final : public QWidget {
public:
    explicit EditorWindow(VideoEditor* editor)
        : m_editor(editor)
    {
        setWindowFlag(Qt::Window);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (m_editor && m_editor->isOpen() && !m_editor->windowShouldClose()) {
            event->ignore();
            return;
        }
        event->accept();
        if (m_editor && m_editor->isOpen())
            m_editor->windowWillClose();
    }

private:
    QPointer<VideoEditor> m_editor;
};

// The magnifier before the zoom slider.
class Magnifier final : public QWidget {
public:
    Magnifier() { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolArt::draw(
            painter, QStringLiteral("plus.magnifyingglass"), QRectF(rect()), LabelColor::secondary(palette()));
    }
};

QCoro::Task<> loadSource(QString path, std::function<void(Result<CutSource, CutError>)> done)
{
    Result<CutSource, CutError> loaded = co_await CutSource::loadLater(path);
    done(std::move(loaded));
}

QLabel* secondaryLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(PixelFont::make(12.5));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, LabelColor::secondary(colours));
    label->setPalette(colours);
    return label;
}

} // namespace

VideoEditor::Parts::Parts() = default;
VideoEditor::Parts::Parts(Parts&&) noexcept = default;
VideoEditor::Parts::~Parts() = default;

VideoEditor::VideoEditor()
    : VideoEditor(Parts {})
{
}

VideoEditor::VideoEditor(Parts parts)
    : m_load(std::move(parts.load))
    , m_words(std::move(parts.words))
    , m_makeTrimPlayer(std::move(parts.makeTrimPlayer))
    , m_player(std::move(parts.player))
{
    if (!m_load)
        m_load = [](const QString& path, std::function<void(Result<CutSource, CutError>)> done) {
            loadSource(path, std::move(done));
        };
    if (!m_words)
        m_words = [](CutSource source, std::vector<float> peaks, std::function<void(double)> progress) {
            return Transcriber::words(std::move(source), std::move(peaks), std::move(progress));
        };
    reveal = [](const QStringList& paths) { Opener::reveal(paths); };
    if (!m_makeTrimPlayer)
        m_makeTrimPlayer = [] { return std::make_unique<PreviewPlayer>(PreviewPlayer::Sound::muted); };
    if (!m_player)
        m_player = std::make_unique<PreviewPlayer>();
    connect(m_player.get(), &PlayerControl::timeChanged, this, &VideoEditor::tick);
    makeControls();
}

VideoEditor::~VideoEditor()
{
    qApp->removeEventFilter(this);
    stopThumbs();
    delete m_window;
}

void VideoEditor::makeControls()
{
    m_window = new EditorWindow(this);
    m_surface = new PlayerSurface;
    m_surface->setPlayer(m_player.get());
    m_timeline = new CutTimeline;
    m_scroll = new TimelineScroll;
    m_scroll->setWidget(m_timeline);
    m_playButton = new EditorTool(QStringLiteral("play.fill"), {}, QStringLiteral("Воспроизвести (пробел)"));
    m_timeLabel = secondaryLabel(QStringLiteral("0:00.0 / 0:00.0"));
    m_timeLabel->setFont(PixelFont::make(12.5, QFont::Medium));
    m_splitButton = new EditorTool(QStringLiteral("scissors"), QStringLiteral("Разрезать"),
        QStringLiteral("Разрезать под кареткой (Ctrl+B или S)"));
    m_deleteButton = new EditorTool(
        QStringLiteral("trash"), QStringLiteral("Удалить"), QStringLiteral("Удалить выбранное (Delete)"));
    m_undoButton = new EditorTool(QStringLiteral("arrow.uturn.backward"), {}, QStringLiteral("Отменить (Ctrl+Z)"));
    m_redoButton = new EditorTool(QStringLiteral("arrow.uturn.forward"), {}, QStringLiteral("Вернуть (Ctrl+Shift+Z)"));
    m_photoButton = new EditorTool(QStringLiteral("photo.badge.plus"), QStringLiteral("Фото"),
        QStringLiteral("Наложить фото поверх видео с места каретки (Ctrl+Shift+P)"));
    m_soundButton = new EditorTool(QStringLiteral("music.note"), QStringLiteral("Звук"),
        QStringLiteral("Добавить музыку или голос с места каретки (Ctrl+Shift+A)"));
    m_tidyButton = new EditorTool(QStringLiteral("wand.and.stars"), QStringLiteral("Убрать паузы и оговорки"),
        QStringLiteral("Расшифрует речь и вырежет паузы, «э», повторы слов и неудачные дубли перед «стоп, ещё "
                       "раз». Отменить — Ctrl+Z"));
    m_moreButton = new EditorTool(QStringLiteral("video.badge.plus"), QStringLiteral("Записать ещё"),
        QStringLiteral("Записать ещё один кусок в конец проекта (Ctrl+R)"));
    m_status = new StatusLine;
    m_bar = new ProgressBar;
    m_bar->setFixedSize(140, 6);
    m_bar->hide();
    m_saveButton = new PillButton(QStringLiteral("Сохранить видео"), false);
    m_muteButton = new EditorTool(QStringLiteral("speaker.wave.2.fill"), QStringLiteral("Без звука"),
        QStringLiteral("Сохранить ролик без звука записи. Добавленная музыка остаётся. Ещё раз — звук вернётся"));
    m_linkButton = new PillButton(QStringLiteral("Получить ссылку"), true);
    m_gifButton = new PillButton(QStringLiteral("GIF"), false);
    m_zoomSlider = new QSlider(Qt::Horizontal);
    m_zoomSlider->setRange(0, 6);
    m_zoomSlider->setValue(0);
    m_zoomSlider->setFocusPolicy(Qt::NoFocus);
    // The filled part of the track, left of the knob.
    QPalette zoomColours = m_zoomSlider->palette();
    zoomColours.setColor(QPalette::Highlight, Brand::coral());
    m_zoomSlider->setPalette(zoomColours);

    const QPointer<VideoEditor> self(this);
    const auto calls = [self](void (VideoEditor::*method)()) {
        return [self, method] {
            if (self)
                (self.data()->*method)();
        };
    };
    m_playButton->onClick = calls(&VideoEditor::togglePlay);
    m_splitButton->onClick = calls(&VideoEditor::splitAtPlayhead);
    m_deleteButton->onClick = calls(&VideoEditor::deleteSelected);
    m_undoButton->onClick = calls(&VideoEditor::undo);
    m_redoButton->onClick = calls(&VideoEditor::redo);
    m_tidyButton->onClick = calls(&VideoEditor::tidy);
    m_moreButton->onClick = [self] {
        if (self && self->recordMore)
            self->recordMore();
    };
    m_photoButton->onClick = [self] {
        if (self)
            self->choose(true);
    };
    m_soundButton->onClick = [self] {
        if (self)
            self->choose(false);
    };
    m_saveButton->onClick = calls(&VideoEditor::save);
    m_muteButton->onClick = calls(&VideoEditor::toggleMute);
    m_gifButton->onClick = calls(&VideoEditor::saveGIF);
    m_linkButton->onClick = calls(&VideoEditor::getLink);
    m_saveButton->setToolTip(QStringLiteral("Сохранить видео в файл (Ctrl+S)"));
    m_linkButton->setToolTip(QStringLiteral("Загрузить и скопировать ссылку (Ctrl+L)"));
    m_gifButton->setToolTip(QStringLiteral("Сохранить проект как GIF (Ctrl+Shift+G)"));
    m_zoomSlider->setToolTip(QStringLiteral("Масштаб таймлайна (Ctrl++ и Ctrl+−, Shift+Z — весь ролик)"));
    m_zoomSlider->setAccessibleName(QStringLiteral("Масштаб таймлайна"));
    m_zoomSlider->setFixedWidth(110);
    connect(m_zoomSlider, &QSlider::valueChanged, this, [self] {
        if (self)
            self->zoomChanged();
    });
    m_scroll->onResize = [self] {
        if (self)
            self->m_timeline->relayout();
    };
    bindTimeline();

    // The layout, built once: the window is hidden while the editor is closed.
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    toolbar->addWidget(m_playButton);
    toolbar->addWidget(m_timeLabel);
    toolbar->addSpacing(6);
    for (QWidget* tool : {static_cast<QWidget*>(m_splitButton), static_cast<QWidget*>(m_deleteButton),
             static_cast<QWidget*>(m_undoButton), static_cast<QWidget*>(m_redoButton)})
        toolbar->addWidget(tool);
    toolbar->addSpacing(6);
    toolbar->addWidget(m_tidyButton);
    toolbar->addSpacing(6);
    toolbar->addWidget(m_photoButton);
    toolbar->addWidget(m_soundButton);
    toolbar->addSpacing(6);
    toolbar->addWidget(m_moreButton);
    toolbar->addStretch(1);
    toolbar->addWidget(new Magnifier);
    toolbar->addWidget(m_zoomSlider);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_bar);
    bottom->addStretch(0);
    bottom->addWidget(m_muteButton);
    bottom->addWidget(m_gifButton);
    bottom->addWidget(m_saveButton);
    bottom->addWidget(m_linkButton);

    auto* content = new QVBoxLayout(m_window);
    content->setContentsMargins(0, 0, 0, 12);
    content->setSpacing(0);
    content->addWidget(m_surface, 1);
    content->addSpacing(10);
    auto* toolbarBox = new QHBoxLayout;
    toolbarBox->setContentsMargins(14, 0, 14, 0);
    toolbarBox->addLayout(toolbar);
    content->addLayout(toolbarBox);
    content->addSpacing(8);
    m_scroll->setFixedHeight(202);
    content->addWidget(m_scroll);
    content->addSpacing(8);
    auto* bottomBox = new QHBoxLayout;
    bottomBox->setContentsMargins(14, 0, 14, 0);
    bottomBox->addLayout(bottom);
    content->addLayout(bottomBox);
    m_window->setMinimumSize(1120, 600);
}

void VideoEditor::buildWindow(const QString& title)
{
    if (m_open)
        closeWindow();
    m_window->setWindowTitle(title);
    m_window->resize(1180, 780);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        m_window->move(area.center() - QPoint(590, 390));
    }
    m_open = true;
    // The key watch is installed once and looks at the editor's window only.
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_timeline->relayout();
    refreshControls();
    refreshTime();
}

void VideoEditor::bringToFront()
{
    // Out of the minimised state only: a maximised or full-screen window stays as it was.
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool VideoEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_open)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_window)
        return false;
    return handleKey(static_cast<const QKeyEvent&>(*event));
}

void VideoEditor::performClose()
{
    if (m_open)
        m_window->close();
}

void VideoEditor::closeWindow()
{
    if (!m_open)
        return;
    windowWillClose();
    m_window->hide();
}

bool VideoEditor::windowShouldClose()
{
    // A save or a link of exactly this project keeps the edits in its file.
    if (m_busy && m_busyWrites && *m_busyWrites == project())
        return true;
    return mayDropEdits();
}

bool VideoEditor::mayDropEdits()
{
    if (!hasUnsavedEdits())
        return true;
    Alert alert(QStringLiteral("Закрыть проект без сохранения?"),
        QStringLiteral("Монтаж пропадёт. Сами записи останутся в папке."),
        {QStringLiteral("Отмена"), QStringLiteral("Закрыть")});
    return alert.run() == 1;
}

void VideoEditor::windowWillClose()
{
    m_drivingPlayer = true;
    m_player->pause();
    m_player->clearItem();
    m_drivingPlayer = false;
    stopThumbs();
    m_open = false;
}

void VideoEditor::setStatus(const QString& text)
{
    m_status->setText(text);
}

QString VideoEditor::statusText() const
{
    return m_status->text();
}

QString VideoEditor::timeText() const
{
    return m_timeLabel->text();
}

EditorTool* VideoEditor::tool(const QString& name) const
{
    const QHash<QString, EditorTool*> tools {{"play", m_playButton}, {"split", m_splitButton},
        {"delete", m_deleteButton}, {"undo", m_undoButton}, {"redo", m_redoButton}, {"photo", m_photoButton},
        {"sound", m_soundButton}, {"tidy", m_tidyButton}, {"more", m_moreButton}, {"mute", m_muteButton}};
    return tools.value(name);
}

PillButton* VideoEditor::pill(const QString& name) const
{
    const QHash<QString, PillButton*> pills {{"save", m_saveButton}, {"link", m_linkButton}, {"gif", m_gifButton}};
    return pills.value(name);
}

void VideoEditor::setBusy(bool busy, std::optional<CutProject> writes)
{
    m_busy = busy;
    m_busyWrites = busy ? std::move(writes) : std::nullopt;
    refreshControls();
}

void VideoEditor::refreshControls()
{
    m_splitButton->setActive(VideoCut::split(m_clips, m_playhead).has_value());
    m_deleteButton->setActive(m_clips.size() >= 2 || m_selectedExtra.has_value());
    m_undoButton->setActive(!m_undoStack.isEmpty());
    m_redoButton->setActive(!m_redoStack.isEmpty());
    m_muteButton->setSymbol(m_muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"));
    m_muteButton->setOn(m_muted);
    m_tidyButton->setActive(!m_clips.isEmpty() && !m_busy);
    const double pillOpacity = m_busy || m_clips.isEmpty() ? 0.45 : 1.0;
    for (PillButton* button : {m_saveButton, m_gifButton, m_linkButton}) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(button);
            button->setGraphicsEffect(effect);
        }
        effect->setOpacity(pillOpacity);
    }
}

void VideoEditor::zoomChanged()
{
    m_timeline->zoom = std::pow(2.0, m_zoomSlider->value());
    m_timeline->relayout();
    m_timeline->reveal();
}

void VideoEditor::zoomBy(int step)
{
    const int value = std::clamp(m_zoomSlider->value() + step, m_zoomSlider->minimum(), m_zoomSlider->maximum());
    if (value == m_zoomSlider->value())
        zoomChanged();
    else
        m_zoomSlider->setValue(value); // valueChanged applies it
}

bool VideoEditor::handleKey(const QKeyEvent& event)
{
    const std::optional<EditorKeys::Press> press = EditorKeys::press(event);
    if (!press)
        return false;
    const std::optional<EditorKeys::Action> action = EditorKeys::action(*press);
    if (!action)
        return false;
    using EditorKeys::Action;
    const auto moveTo = [this](double seconds) {
        m_player->pause();
        seek(seconds);
        m_timeline->reveal();
    };
    switch (*action) {
    case Action::togglePlay:
        togglePlay();
        break;
    case Action::pause:
        m_player->pause();
        break;
    case Action::play:
        if (!m_player->isPlaying())
            togglePlay();
        break;
    case Action::backSecond:
        moveTo(m_playhead - 1);
        break;
    case Action::backFrame:
        moveTo(m_playhead - 1.0 / 30);
        break;
    case Action::forwardFrame:
        moveTo(m_playhead + 1.0 / 30);
        break;
    case Action::backThird:
        moveTo(m_playhead - 1.0 / 3);
        break;
    case Action::forwardThird:
        moveTo(m_playhead + 1.0 / 3);
        break;
    case Action::toStart:
        moveTo(0);
        break;
    case Action::toEnd:
        moveTo(duration());
        break;
    case Action::nextCut:
        jumpToCut(true);
        break;
    case Action::previousCut:
        jumpToCut(false);
        break;
    case Action::split:
        splitAtPlayhead();
        break;
    case Action::deleteSelected:
        deleteSelected();
        break;
    case Action::clearSelection:
        m_selected.reset();
        m_selectedExtra.reset();
        m_timeline->setSelected(std::nullopt);
        m_timeline->setSelectedExtra(std::nullopt);
        refreshControls();
        break;
    case Action::undo:
        undo();
        break;
    case Action::redo:
        redo();
        break;
    case Action::zoomAll:
        zoomBy(-m_zoomSlider->value());
        break;
    case Action::zoomIn:
        zoomBy(1);
        break;
    case Action::zoomOut:
        zoomBy(-1);
        break;
    case Action::save:
        save();
        break;
    case Action::link:
        getLink();
        break;
    case Action::gif:
        saveGIF();
        break;
    case Action::photo:
        choose(true);
        break;
    case Action::sound:
        choose(false);
        break;
    case Action::close:
        // Later: the question may open a modal loop, which must not run inside this event.
        QMetaObject::invokeMethod(this, &VideoEditor::performClose, Qt::QueuedConnection);
        break;
    case Action::recordMore:
        if (recordMore)
            recordMore();
        break;
    }
    return true;
}
