#pragma once
// What a chosen file holds, and so which window shows it. A file can say it in its name: the kind
// letter is the single character after the last "_" of the file name, right before the extension
// ("clip_f.mp4" is a film). "f" is a film and "m" music (both in the movie window); "p", "j", "g"
// and "t" are pictures (picture window); any other letter opens nothing. A name that carries no
// such letter ("holiday.mp4", "my_holiday.mp4") is opened by what the file is: its extension,
// else what the demuxer's probe finds in it.
#include <QString>
#include <QStringList>

namespace zv {

enum class ContentKind { none, film, music, picture };

// The kind letter of a file path or URL text, or '\0' when its file name carries none. Folders
// above the file never count ("/media/x_f/clip.mp4" has none).
QChar kindLetter(const QString& pathOrUrl);

// The kind a letter names; ContentKind::none for letters that name nothing.
ContentKind contentKindForLetter(QChar letter);

// The extensions (lower case, without the dot) that say a file holds that kind.
const QStringList& knownExtensions(ContentKind kind);
// By extension alone; ContentKind::none when the extension tells nothing.
ContentKind contentKindByExtension(const QString& path);
// By name alone (the kind letter, else the extension), without opening the file: for listing a
// folder of many files.
ContentKind contentKindByName(const QString& path);

// By extension, then by probing the file's content. ContentKind::none when neither tells.
ContentKind contentKindByContent(const QString& path);

// The opening rule: the kind letter when the name has one, otherwise the content.
ContentKind contentKindOf(const QString& path);

}  // namespace zv
