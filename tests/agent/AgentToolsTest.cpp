// The tool dispatcher over an editor stand-in: argument rules, refusals and what reaches the
// editor.
#include "FakeAgentEditor.h"
#include "ToolCall.h"
#include "agent/AgentArgs.h"
#include "agent/AgentCatalog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class AgentToolsDispatch : public testing::Test {
protected:
    void SetUp() override { tools.setAgentEditor(&editor); }

    FakeAgentEditor editor;
    AgentTools tools;
};

QJsonArray oneClip()
{
    return QJsonArray {fakeClip("/videos/A.mp4", 0, 10, 0)};
}

} // namespace

TEST(AgentToolsWithoutEditor, EveryNameFailsAlike)
{
    AgentTools tools;
    for (const char* name : {"list_recordings", "get_project", "no_such_tool"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(callTool(tools, name).error, QStringLiteral("Редактор недоступен"));
    }
    FakeAgentEditor* gone = new FakeAgentEditor;
    tools.setAgentEditor(gone);
    delete gone;
    EXPECT_EQ(callTool(tools, "get_project").error, QStringLiteral("Редактор недоступен"))
        << "the reference reads as absent once the editor is gone";
}

TEST(AgentArgs, ReadNumbersAsTheAssistantsWriteThem)
{
    struct Case {
        QJsonValue given;
        std::optional<double> number;
    };
    const std::vector<Case> cases = {
        {0.5, 0.5},
        {3, 3.0},
        {"0,5", 0.5},
        {"-40", -40.0},
        {"-45,5", -45.5},
        {"1.25", 1.25},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,5,0", std::nullopt},
        {"abc", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {true, std::nullopt},
        {QJsonValue::Null, std::nullopt},
        {QJsonArray {1}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(QJsonArray {c.given}).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(AgentArgs::number(c.given), c.number);
    }
    EXPECT_EQ(AgentArgs::integer(5), 5);
    EXPECT_EQ(AgentArgs::integer(-3), -3);
    EXPECT_EQ(AgentArgs::integer(5.5), std::nullopt);
    EXPECT_EQ(AgentArgs::integer("5"), std::nullopt);
    EXPECT_EQ(AgentArgs::integer(1e300), std::nullopt);
    EXPECT_TRUE(AgentArgs::boolean(true));
    EXPECT_FALSE(AgentArgs::boolean("true"));
    EXPECT_FALSE(AgentArgs::boolean(1));
    EXPECT_EQ(AgentArgs::rounded(12.345, 1), 12.3);
    EXPECT_EQ(AgentArgs::rounded(12.25, 1), 12.3);
    EXPECT_EQ(AgentArgs::rounded(-0.125, 2), -0.13);
}

TEST_F(AgentToolsDispatch, RefusesWhatTheEditorNeverSees)
{
    editor.openProject(oneClip());
    struct Case {
        const char* tool;
        const char* args;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"Undo", "{}", "Нет такой команды: Undo"},
        {"open_recording", "{}", "Нужен path — путь к видео"},
        {"open_recording", R"({"path":""})", "Нужен path — путь к видео"},
        {"open_recording", R"({"path":7})", "Нужен path — путь к видео"},
        {"cut", "{}", "Нужен ranges: [{start, end}] в секундах ролика"},
        {"cut", R"({"ranges":[]})", "Нужен ranges: [{start, end}] в секундах ролика"},
        {"cut", R"({"ranges":{"start":1,"end":2}})", "Нужен ranges: [{start, end}] в секундах ролика"},
        {"cut", R"({"ranges":[{"start":1,"end":2},{"start":3}]})", "У каждого отрезка нужны start и end"},
        {"cut", R"({"ranges":[{"start":1,"end":"x"}]})", "У каждого отрезка нужны start и end"},
        {"cut", R"({"ranges":[1]})", "Нужен ranges: [{start, end}] в секундах ролика"},
        {"cut", R"({"ranges":[{"start":1,"end":2},[3,4]])", "Нужен ranges: [{start, end}] в секундах ролика"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        EXPECT_EQ(callTool(tools, c.tool, jsonObject(c.args)).error, QString::fromUtf8(c.error));
    }
    EXPECT_TRUE(editor.opened.isEmpty());
    EXPECT_TRUE(editor.cuts.isEmpty()) << "a bad range cuts nothing, whatever the others hold";
}

TEST_F(AgentToolsDispatch, PassesTheArgumentsOnAsRead)
{
    editor.openProject(oneClip());
    editor.silencesFound = {{1.0, 1.7}, {4.25, 5.0}, {8.0, 8.005}};

    ToolAnswer answer = callTool(tools, "find_silences", jsonObject(R"({"threshold_db":"-45,5","min_seconds":"abc"})"));
    ASSERT_FALSE(answer.error) << answer.error->toStdString();
    ASSERT_EQ(editor.silencesAsked.size(), 1);
    EXPECT_EQ(editor.silencesAsked[0], (QList<double> {0.8, -45.5, 0.15}));
    EXPECT_EQ(answer.value.toObject().value("silences").toArray().size(), 3);
    EXPECT_EQ(answer.value.toObject().value("total").toDouble(), 1.46) << "0.7 + 0.75 + 0.005, to 0.01";
    callTool(tools, "find_silences", jsonObject(R"({"min_seconds":0,"threshold_db":-90,"padding":-1})"));
    EXPECT_EQ(editor.silencesAsked[1], (QList<double> {0, -90, -1})) << "no bounds are applied";

    answer = callTool(tools, "cut", jsonObject(R"({"ranges":[{"start":"1,5","end":2},{"start":9,"end":3}]})"));
    ASSERT_EQ(editor.cuts.size(), 1);
    ASSERT_EQ(editor.cuts[0].size(), 2);
    EXPECT_EQ(editor.cuts[0][0].start, 1.5);
    EXPECT_EQ(editor.cuts[0][0].end, 2.0);
    EXPECT_EQ(editor.cuts[0][1].start, 9.0) << "order and bounds are the editor's business";
    EXPECT_EQ(answer.json(), QByteArray(R"({"clips":2,"duration":9.5,"removed":0.5})"));

    answer = callTool(tools, "open_recording", jsonObject(R"({"path":"~/Видео/A.mp4","append":"yes"})"));
    ASSERT_EQ(editor.opened.size(), 1);
    EXPECT_EQ(editor.opened[0].first, QDir::homePath() + "/Видео/A.mp4");
    EXPECT_FALSE(editor.opened[0].second);
    EXPECT_EQ(answer.value.toObject().value("open"), true);
    callTool(tools, "open_recording", jsonObject(R"({"path":"/a/~b.mp4","append":true})"));
    EXPECT_EQ(editor.opened[1], qMakePair(QStringLiteral("/a/~b.mp4"), true));

    answer = callTool(tools, "seek", jsonObject(R"({"time":"2,5","play":true})"));
    EXPECT_EQ(answer.json(), QByteArray(R"({"ok":true})"));
    callTool(tools, "seek");
    EXPECT_EQ(editor.seeks, (QList<QPair<double, bool>> {{2.5, true}, {0.0, false}}));

    callTool(tools, "undo");
    answer = callTool(tools, "redo");
    EXPECT_EQ(editor.undos, (QList<bool> {false, true}));
    EXPECT_EQ(answer.value.toObject().value("clips").toArray().size(), 1) << "the project after the step";
}

TEST_F(AgentToolsDispatch, HandsTheEditorsRefusalsOnUnchanged)
{
    editor.openProject(oneClip());
    const QString busy = QStringLiteral("Редактор занят: идёт сборка или загрузка ролика");
    editor.openError = busy;
    editor.cutError = QStringLiteral("Так вырежется весь ролик — ничего не меняю");
    editor.undoError = QStringLiteral("Отменять нечего");
    editor.silencesError = QStringLiteral("Редактор закрыт: откройте запись через open_recording");
    EXPECT_EQ(callTool(tools, "open_recording", jsonObject(R"({"path":"/a.mp4"})")).error, busy);
    EXPECT_EQ(callTool(tools, "cut", jsonObject(R"({"ranges":[{"start":0,"end":10}]})")).error, *editor.cutError);
    EXPECT_EQ(callTool(tools, "undo").error, *editor.undoError);
    EXPECT_EQ(callTool(tools, "find_silences").error, *editor.silencesError);

    editor.openProject({});
    EXPECT_EQ(callTool(tools, "seek", jsonObject(R"({"time":1})")).error, QStringLiteral("Редактор закрыт"));
    EXPECT_TRUE(editor.seeks.isEmpty());
    EXPECT_EQ(callTool(tools, "get_project").json(),
        QByteArray(R"({"hint":"Редактор закрыт: откройте запись через open_recording","open":false})"));
}

TEST_F(AgentToolsDispatch, ExportsALinkOnlyForTheExactWord)
{
    editor.openProject(oneClip());
    EXPECT_EQ(callTool(tools, "export", jsonObject(R"({"target":"LINK"})")).json(),
        QByteArray(R"({"file":"/videos/A (монтаж).mp4"})"));
    EXPECT_EQ(callTool(tools, "export").json(), QByteArray(R"({"file":"/videos/A (монтаж).mp4"})"));
    EXPECT_EQ(callTool(tools, "export", jsonObject(R"({"target":"link"})")).json(),
        QByteArray(R"({"note":"Ссылка уже в буфере обмена","url":"https://quobix.example/v/1"})"));
    EXPECT_EQ(editor.exports, (QList<bool> {false, false, true}));
}

TEST_F(AgentToolsDispatch, EveryCataloguedToolIsDispatchedAndNothingElse)
{
    // The catalogue the bridge lists and the names the dispatcher knows are one list: a tool
    // offered to an assistant but unknown here, or the other way round, is a broken promise.
    tools.jobWait = std::chrono::milliseconds(0);
    const QString unknown = QStringLiteral("Нет такой команды: ");
    QStringList names;
    for (const QJsonValue& tool : AgentCatalog::tools())
        names << tool.toObject().value(QStringLiteral("name")).toString();
    ASSERT_EQ(names,
        (QStringList {QStringLiteral("list_recordings"), QStringLiteral("open_recording"),
            QStringLiteral("get_project"), QStringLiteral("get_transcript"), QStringLiteral("find_silences"),
            QStringLiteral("cut"), QStringLiteral("undo"), QStringLiteral("redo"), QStringLiteral("seek"),
            QStringLiteral("export")}));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const ToolAnswer answer = callTool(tools, name);
        ASSERT_TRUE(answer.finished);
        EXPECT_NE(answer.error, unknown + name);
    }
    EXPECT_EQ(callTool(tools, "list_recordings_").error, unknown + QStringLiteral("list_recordings_"));
}
