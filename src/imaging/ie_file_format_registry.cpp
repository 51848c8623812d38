/*
 * Keeps the process-wide table of picture formats and answers lookups by extension, file name or
 * type number. The free functions pass their work to one Registry, which starts with the built-in
 * formats and guards its table with a mutex. Extensions are compared in upper case without a
 * leading dot, so text is brought to that form before a lookup. Entries are constant and shared: a
 * pointer already handed out stays valid after its format is removed or replaced.
 */
#include "imaging/ie_file_format_registry.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace pelmora {

namespace {

std::string upper(std::string_view s)
{
    std::string out(s);
    // The cast matters where char is signed: toupper is undefined for negative values other than
    // EOF, and bytes of non-ASCII names can be negative.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

class Registry {
public:
    Registry() { restoreBuiltins(); }

    // Drops added formats and plug-ins as well. The new list is built before the lock is taken, so
    // lookups wait only for the exchange. Plug-in numbering starts again, so an old plug-in type
    // number may later name a different format.
    void restoreBuiltins()
    {
        std::vector<TIEFileFormatPtr> formats;
        for (TIEFileFormatInfo& info : IEBuiltinFileFormats())
            formats.push_back(std::make_shared<const TIEFileFormatInfo>(std::move(info)));
        std::lock_guard lock(m_mutex);
        m_formats = std::move(formats);
        m_pluginCount = 0;
    }

    void add(TIEFileFormatInfo info)
    {
        auto entry = std::make_shared<const TIEFileFormatInfo>(std::move(info));
        std::lock_guard lock(m_mutex);
        // A format of the same type is replaced, and the new one goes to the end, where
        // byExtension looks first.
        eraseType(entry->FileType);
        m_formats.push_back(std::move(entry));
    }

    bool remove(int fileType)
    {
        std::lock_guard lock(m_mutex);
        return eraseType(fileType);
    }

    // Answers the new type number, or 0 when the name is taken. The name test and the insertion
    // share one lock, so two threads cannot both register the same name. After a restore the first
    // plug-in gets kIEPluginFileTypeBase, the second that plus 1.
    int addPlugin(TIEFileFormatInfo info)
    {
        std::lock_guard lock(m_mutex);
        const bool known = std::any_of(m_formats.begin(), m_formats.end(),
            [&](const TIEFileFormatPtr& f) { return f->FullName == info.FullName; });
        if (known)
            return 0;
        info.FileType = kIEPluginFileTypeBase + m_pluginCount++;
        info.IsPlugin = true;
        const int type = info.FileType;
        // An entry put in through add() may already hold this number; it gives way to the plug-in.
        eraseType(type);
        m_formats.push_back(std::make_shared<const TIEFileFormatInfo>(std::move(info)));
        return type;
    }

    TIEFileFormatPtr byExtension(const std::string& ext, bool needReader) const
    {
        std::lock_guard lock(m_mutex);
        // Searched from the newest entry back, so an added format or plug-in takes precedence over
        // a built-in with the same extension.
        for (auto it = m_formats.rbegin(); it != m_formats.rend(); ++it) {
            const auto& exts = (*it)->Extensions;
            if (needReader && !(*it)->HasReader())
                continue;
            if (std::find(exts.begin(), exts.end(), ext) != exts.end())
                return *it;
        }
        return nullptr;
    }

    TIEFileFormatPtr byType(int fileType) const
    {
        std::lock_guard lock(m_mutex);
        for (const auto& f : m_formats)
            if (f->FileType == fileType)
                return f;
        return nullptr;
    }

    std::vector<TIEFileFormatPtr> list() const
    {
        std::lock_guard lock(m_mutex);
        return m_formats;
    }

private:
    // Call with m_mutex held; it must not lock by itself, since std::mutex is not recursive.
    bool eraseType(int fileType)
    {
        const auto before = m_formats.size();
        std::erase_if(
            m_formats, [&](const TIEFileFormatPtr& f) { return f->FileType == fileType; });
        return m_formats.size() != before;
    }

    mutable std::mutex m_mutex;
    std::vector<TIEFileFormatPtr> m_formats;
    // Counts the numbers given out since the last restore, not the plug-ins present: remove()
    // leaves it alone, so a number is not reused.
    int m_pluginCount = 0;
};

Registry& registry()
{
    // Built on first use, so code running during static initialisation can already register
    // formats.
    static Registry instance;
    return instance;
}

// " .jpg " becomes "JPG"; text of only dots or spaces becomes empty.
std::string normaliseExtension(std::string_view extension)
{
    extension = trim(extension);
    while (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    return upper(extension);
}

} // namespace

std::string TIEFileFormatInfo::ExtensionList() const
{
    std::string out;
    for (const std::string& ext : Extensions) {
        if (!out.empty())
            out += ';';
        out += ext;
    }
    return out;
}

// "jpg; .jpeg;;" gives {"JPG", "JPEG"}: empty pieces are dropped.
std::vector<std::string> IEParseExtensionList(std::string_view list)
{
    std::vector<std::string> out;
    while (!list.empty()) {
        const size_t cut = list.find(';');
        std::string ext = normaliseExtension(list.substr(0, cut));
        if (!ext.empty())
            out.push_back(std::move(ext));
        // Must come before the cut: npos + 1 wraps to 0, which would remove nothing and loop
        // forever.
        if (cut == std::string_view::npos)
            break;
        list.remove_prefix(cut + 1);
    }
    return out;
}

// The folder part goes first, so the dot in "photos.old/scan" is not taken for an extension.
// "a.tar.gz" gives "GZ"; "scan." gives an empty text, just like a name without a dot.
std::string IEExtractExtension(std::string_view fileName)
{
    const size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    return upper(fileName.substr(dot + 1));
}

void IEFileFormatAdd(TIEFileFormatInfo info)
{
    registry().add(std::move(info));
}

bool IEFileFormatRemove(int fileType)
{
    return registry().remove(fileType);
}

int IEAddExtIOPlugin(TIEFileFormatInfo info)
{
    return registry().addPlugin(std::move(info));
}

TIEFileFormatPtr IEFileFormatFromExtension(std::string_view extension)
{
    const std::string ext = normaliseExtension(extension);
    return ext.empty() ? nullptr : registry().byExtension(ext, false);
}

// Passes over formats without a reader and goes on to older ones, whereas
// IEFileFormatFromExtension accepts them.
TIEFileFormatPtr IEFileFormatReaderFor(std::string_view fileName)
{
    const std::string ext = IEExtractExtension(fileName);
    return ext.empty() ? nullptr : registry().byExtension(ext, true);
}

TIEFileFormatPtr IEFileFormatFromType(int fileType)
{
    return registry().byType(fileType);
}

// Judges by the name alone; the file is not opened and need not exist.
bool IEIsKnownReadableFile(std::string_view fileName)
{
    return IEFileFormatReaderFor(fileName) != nullptr;
}

std::vector<TIEFileFormatPtr> IEFileFormatList()
{
    return registry().list();
}

void IEFileFormatsRestoreBuiltins()
{
    registry().restoreBuiltins();
}

} // namespace pelmora
