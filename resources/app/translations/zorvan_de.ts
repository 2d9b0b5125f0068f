<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Localizable</name>
    <message>
        <source>file.save</source>
        <translation>Eine Datei wird gerade gespeichert. Bitte warten, bis sie fertig ist.</translation>
    </message>
    <message>
        <source>Save.success</source>
        <translation>erfolgreich gespeichert</translation>
    </message>
    <message>
        <source>Save.fail</source>
        <translation>Die Datei konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Save.sameFile</source>
        <translation>Der Film kann nicht über sich selbst gespeichert werden. Bitte einen anderen Namen oder Ordner wählen.</translation>
    </message>
    <message>
        <source>Save.closeWhileSaving</source>
        <translation>Eine Kopie des Films wird noch gespeichert. Warten, bis sie fertig ist, oder das Speichern abbrechen?</translation>
    </message>
    <message>
        <source>Save.wait</source>
        <translation>Warten</translation>
    </message>
    <message>
        <source>Save.cancel</source>
        <translation>Speichern abbrechen</translation>
    </message>
    <message>
        <source>Picture.openFail</source>
        <translation>Das Bild %1 konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>Picture.tooLarge</source>
        <translation>Das Bild ist zu groß (%1 × %2 Pixel).</translation>
    </message>
    <message>
        <source>Picture.damaged</source>
        <translation>Teile dieses Bildes konnten nicht gelesen werden; gezeigt wird, was lesbar war.</translation>
    </message>
    <message>
        <source>Picture.browse</source>
        <translation>Andere Datei öffnen</translation>
    </message>
    <message>
        <source>Picture.zoomIn</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Picture.zoomOut</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Picture.fit</source>
        <translation>An Fenster anpassen</translation>
    </message>
    <message>
        <source>Picture.save</source>
        <translation>Als PNG speichern</translation>
    </message>
    <message>
        <source>built-in subtitles</source>
        <translation>Eingebettete Untertitel</translation>
    </message>
    <message>
        <source>Player.fail</source>
        <translation>Die Datei konnte nicht abgespielt werden.</translation>
    </message>
    <message>
        <source>Open.cannotOpen</source>
        <translation>„%1“ kann nicht geöffnet werden: Es ist kein Film, Lied oder Bild, das dieser Viewer lesen kann.</translation>
    </message>
    <message>
        <source>Open.onlyFiles</source>
        <translation>Hier können nur Dateien geöffnet werden.</translation>
    </message>
    <message>
        <source>Open.nothingToOpen</source>
        <translation>Dort gibt es keinen Film, kein Lied und kein Bild zum Öffnen.</translation>
    </message>
    <message>
        <source>Resume.note</source>
        <translation>Fortgesetzt bei %1 — Pos1 beginnt von vorn</translation>
    </message>
</context>
</TS>
