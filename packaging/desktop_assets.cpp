// Writes the files that tell a Linux desktop about the program, at build time: the icon in the
// hicolor sizes (drawn by the program's own icon code), and the .desktop entry and AppStream
// file with the MIME types of every format the program reads. The formats come from the format
// registry and the RAW plug-in itself, so a new reader reaches the desktop without an edit here.
#include "app/icon_factory.h"
#include "imaging/ie_file_format_registry.h"
#include "rawplugin/ext_io_plugin_registration.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMimeDatabase>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// The extensions of every format whose files the program decodes, RAW plug-in included.
QStringList readableExtensions(const QString& pluginFolder)
{
    pelmora::IEFileFormatRemove(pelmora::ioRAW);
    const auto raw = pelmora::IERegisterExtIOPluginFrom(
        QFile::encodeName(pluginFolder).toStdString(), "rawlib");
    if (!raw.loaded)
        throw std::runtime_error("the RAW plug-in did not load: " + raw.message);
    QStringList extensions;
    for (const auto& format : pelmora::IEFileFormatList()) {
        if (!format->HasReader() || format->ListedOnly)
            continue;
        for (const std::string& extension : format->Extensions)
            extensions.append(QString::fromStdString(extension).toLower());
    }
    return extensions;
}

// The types of the program's own shared-mime-info package, by extension ("*.srw" ->
// "image/x-samsung-srw"): the RAW formats the system's database does not name.
QHash<QString, QString> ownMimeTypes(const QString& packageFile)
{
    QHash<QString, QString> types;
    QFile file(packageFile);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + packageFile.toStdString());
    QXmlStreamReader xml(&file);
    QString type;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("mime-type"))
            type = xml.attributes().value(QLatin1String("type")).toString();
        else if (xml.name() == QLatin1String("glob"))
            types.insert(xml.attributes().value(QLatin1String("pattern")).toString().mid(2), type);
    }
    if (xml.hasError())
        throw std::runtime_error(
            packageFile.toStdString() + ": " + xml.errorString().toStdString());
    return types;
}

// Every image type the shared MIME database gives to a file of one of the extensions, or, for
// an extension it does not know, the program's own type. An extension neither knows adds
// nothing: a desktop cannot name such files anyway. Types of other kinds are left out: some
// extensions are shared with non-pictures (Phase One's .cap with packet captures, Targa's .vst
// with drawings), and the program must not claim those.
QStringList mimeTypesOf(const QStringList& extensions, const QHash<QString, QString>& own)
{
    const QMimeDatabase database;
    QSet<QString> types;
    for (const QString& extension : extensions) {
        bool named = false;
        for (const QMimeType& type :
            database.mimeTypesForFileName(QStringLiteral("picture.") + extension)) {
            if (type.name().startsWith(QLatin1String("image/"))) {
                types.insert(type.name());
                named = true;
            }
        }
        if (!named && own.contains(extension))
            types.insert(own.value(extension));
    }
    QStringList sorted(types.begin(), types.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A template with @NAME@ placeholders filled in.
void fillTemplate(
    const QString& in, const QString& out, const QList<QPair<QString, QString>>& values)
{
    QString text = QString::fromUtf8(readFile(in));
    for (const auto& [name, value] : values)
        text.replace(QLatin1Char('@') + name + QLatin1Char('@'), value);
    if (text.contains(QRegularExpression(QStringLiteral("@[A-Z_]+@"))))
        throw std::runtime_error("an unknown placeholder is left in " + in.toStdString());
    writeFile(out, text.toUtf8());
}

void writeIcons(const QString& folder, const QString& name)
{
    for (int size : kIconSizes) {
        const QString path
            = QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(folder).arg(size).arg(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!IconFactory::logo(QSize(size, size)).save(path, "PNG"))
            throw std::runtime_error("cannot write " + path.toStdString());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing needs a GUI application, but never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption plugins(
        QStringLiteral("plugins"), QStringLiteral("folder of rawlib.so"), QStringLiteral("DIR"));
    const QCommandLineOption id(QStringLiteral("id"),
        QStringLiteral("the desktop's name for the program"), QStringLiteral("ID"));
    const QCommandLineOption version(
        QStringLiteral("version"), QStringLiteral("program version"), QStringLiteral("V"));
    const QCommandLineOption date(
        QStringLiteral("date"), QStringLiteral("release date"), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption desktop(QStringLiteral("desktop"),
        QStringLiteral("template and output of the .desktop entry"), QStringLiteral("IN:OUT"));
    const QCommandLineOption metainfo(QStringLiteral("metainfo"),
        QStringLiteral("template and output of the AppStream file"), QStringLiteral("IN:OUT"));
    const QCommandLineOption icons(QStringLiteral("icons"),
        QStringLiteral("folder for the icon theme"), QStringLiteral("DIR"));
    const QCommandLineOption mimePackage(QStringLiteral("mime-package"),
        QStringLiteral("the program's shared-mime-info package"), QStringLiteral("FILE"));
    parser.addOptions({plugins, id, version, date, desktop, metainfo, icons, mimePackage});
    parser.process(app);
    try {
        const QStringList types = mimeTypesOf(
            readableExtensions(parser.value(plugins)), ownMimeTypes(parser.value(mimePackage)));
        QString mediaTypes;
        for (const QString& type : types)
            mediaTypes += QStringLiteral("    <mediatype>%1</mediatype>\n").arg(type);
        const QList<QPair<QString, QString>> values {
            {QStringLiteral("APP_ID"), parser.value(id)},
            {QStringLiteral("VERSION"), parser.value(version)},
            {QStringLiteral("RELEASE_DATE"), parser.value(date)},
            {QStringLiteral("MIME_TYPES"), types.join(QLatin1Char(';')) + QLatin1Char(';')},
            {QStringLiteral("MEDIA_TYPES"), mediaTypes.trimmed()},
        };
        for (const QCommandLineOption* pair : {&desktop, &metainfo}) {
            const QStringList files = parser.value(*pair).split(QLatin1Char(':'));
            if (files.size() != 2)
                throw std::runtime_error(
                    "--" + pair->names().first().toStdString() + " takes IN:OUT");
            fillTemplate(files[0], files[1], values);
        }
        writeIcons(parser.value(icons), parser.value(id));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelmora-desktop-assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
