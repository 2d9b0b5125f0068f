#pragma once
// What a chosen file holds, and so which window shows it. A file can say it in its name: the kind
// letter is the single character after the last "_" of the file name, right before the extension
// ("clip_f.mp4" is a film). "f" is a film and "m" music (both in the movie window); "p", "j", "g"
// and "t" are pictures (picture window). Any other character there is just part of the name
// ("trip_2.mp4", "scan_a.png"), and a name that carries no kind letter ("holiday.mp4",
// "my_holiday.mp4") is opened by what the file is: its extension, else what the demuxer's probe
// finds in it.
#include <QString>
#include <QStringList>

namespace zv {

enum class ContentKind { none, film, music, picture };

// The character after the last "_" of a file name, right before its extension, or '\0' when the
// name has none; whether it names a kind is contentKindForLetter's to say. Folders above the file
// never count ("/media/x_f/clip.mp4" has none).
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

// The opening rule: the kind letter when the name has one that names a kind, otherwise the content.
ContentKind contentKindOf(const QString& path);

}  // namespace zv
