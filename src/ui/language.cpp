#include "ui/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "project/project_file.h"
#include "project/state_file.h"

// The translations are compiled into this static library; its resources
// have to be registered by name before the first use.
static void InitTranslations() { Q_INIT_RESOURCE(ferlan_translations); }

namespace ferlan {

QString ChosenTranslation(const QStringList& uiLanguages) {
    for (const QString& name : uiLanguages) {
        // "en", "en-GB", "en_US.UTF-8": the language is what comes first.
        qsizetype end = 0;
        while (end < name.size() && name.at(end).isLetter()) ++end;
        const QString language = name.left(end).toLower();
        if (language == QLatin1String("en")) return QStringLiteral("en");
        if (language == QLatin1String("ru")) return QStringLiteral("ru");
    }
    return QString();
}

namespace {

// The window's classes live in namespace ferlan, so tr() asks for the
// context "ferlan::TFormMain"; the .ts names the class alone. Both are
// looked up.
class TProgramTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                      int n = -1) const override {
        QString t = QTranslator::translate(context, source, disambiguation, n);
        if (t.isEmpty() && context && std::strncmp(context, "ferlan::", 8) == 0)
            t = QTranslator::translate(context + 8, source, disambiguation, n);
        return t;
    }
};

// The Russian words of project/run_text.cpp, longest first so that none is
// taken for a part of another.
const char* const kRunTextWords[] = {
    QT_TRANSLATE_NOOP("TRunText", ". Уменьшите шаг по времени (сейчас "),
    QT_TRANSLATE_NOOP("TRunText", "Переполнение на итерации "),
    QT_TRANSLATE_NOOP("TRunText", " в ячейке "),
    QT_TRANSLATE_NOOP("TRunText", "Итерация "),
    QT_TRANSLATE_NOOP("TRunText", " ит/с"),
};

}  // namespace

QString ErrorInLanguage(const QString& text) {
    static const char* const kNumberErrors[] = {
        QT_TRANSLATE_NOOP("TNumberText", "'%1' is not a valid integer value"),
        QT_TRANSLATE_NOOP("TNumberText", "'%1' is not a valid floating point value"),
    };
    static const QRegularExpression number(QStringLiteral("'(.*)' is not a valid (integer|floating point) value"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch()) return text;
    const char* source = kNumberErrors[m.captured(2) == QLatin1String("integer") ? 0 : 1];
    QString s = text;
    s.replace(m.capturedStart(), m.capturedLength(), QCoreApplication::translate("TNumberText", source).arg(m.captured(1)));
    return s;
}

QString MessageInLanguage(const TMessage& message) {
    const TMessagePattern& p = MessagePattern(message.Kind);
    if (message.Kind == TMessageKind::kText)
        return message.Args.empty() ? QString()
                                    : ErrorInLanguage(QCoreApplication::translate("TFormMain", message.Args[0].c_str()));
    const QString source = QString::fromUtf8(p.Own);
    const QString pattern = QCoreApplication::translate(p.Context, p.Own);
    std::vector<std::string> args =
        MessageArgs(message, [](int err) { return std::generic_category().message(err); });
    // Numbers with a fraction are written as the text's language writes
    // them: a comma in the program's own Russian.
    if (pattern == source)
        for (size_t n = 0; n < args.size() && n < 32; ++n)
            if (p.DecimalArgs & (1u << n)) std::replace(args[n].begin(), args[n].end(), '.', ',');
    const QString body = QString::fromStdString(Substituted(pattern.toStdString(), args));
    const auto place = [](const TMessagePlace& w) { return QCoreApplication::translate(kMessagePlaceContext, w.Own); };
    const QString file = QString::fromStdString(message.File);
    if (!message.File.empty() && message.Line > 0)
        return place(kInFileAtLine).arg(file, QString::number(message.Line), body);
    if (!message.File.empty()) return place(kInFile).arg(file, body);
    if (message.Line > 0) return place(kAtLine).arg(QString::number(message.Line), body);
    return body;
}

QString ErrorInLanguage(const std::exception& error) {
    if (const auto* e = dynamic_cast<const ProjectError*>(&error)) return MessageInLanguage(e->Message);
    if (const auto* e = dynamic_cast<const StateError*>(&error)) return MessageInLanguage(StateMessage(*e));
    if (const auto* e = dynamic_cast<const AllocError*>(&error)) return MessageInLanguage(AllocMessage(*e));
    return ErrorInLanguage(QCoreApplication::translate("TFormMain", error.what()));
}

QString RunTextInLanguage(const std::string& text) {
    QString s = QString::fromStdString(text);
    for (const char* word : kRunTextWords) {
        const QString source = QString::fromUtf8(word);
        const QString translated = QCoreApplication::translate("TRunText", word);
        if (translated != source) s.replace(source, translated);
    }
    return s;
}

QTranslator* InstallProgramTranslation(QCoreApplication& app) {
    // The C and POSIX locales keep the program's own language, whatever
    // LANGUAGE says.
    if (QLocale::system().language() == QLocale::C) return nullptr;
    return InstallProgramTranslation(app, QLocale().uiLanguages());
}

QTranslator* InstallProgramTranslation(QCoreApplication& app, const QStringList& uiLanguages) {
    const QString language = ChosenTranslation(uiLanguages);
    if (language.isEmpty()) return nullptr;
    InitTranslations();
    const QString file = QStringLiteral("ferlan_") + language;
    // The installed file first (share/ferlan/translations beside bin/), then
    // the copy built into the program.
    const QStringList places = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/ferlan/translations")),
        QStringLiteral(":/i18n"),
    };
    auto* t = new TProgramTranslator(&app);
    for (const QString& place : places) {
        if (t->load(file, place)) {
            QCoreApplication::installTranslator(t);
            return t;
        }
    }
    delete t;
    return nullptr;
}

}  // namespace ferlan
