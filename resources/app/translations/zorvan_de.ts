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
        <source>Save.fullSizeGone</source>
        <translation>„%1“ ließ sich nicht noch einmal in voller Größe lesen (vielleicht verschoben oder geändert): Es wurde nichts gespeichert.</translation>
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
        <source>Picture.animationTooLarge</source>
        <translation>Diese Animation ist zu groß, um sie hier abzuspielen; gezeigt wird ihr erstes Bild.</translation>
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
        <source>Failure.empty</source>
        <translation>„%1“ ist leer.</translation>
    </message>
    <message>
        <source>Failure.unreadable</source>
        <translation>„%1“ ist kein Film, Lied oder Bild, das dieses Programm lesen kann.</translation>
    </message>
    <message>
        <source>Failure.endsEarly</source>
        <translation>„%1“ endet vorzeitig: Vielleicht wurde es nicht fertig heruntergeladen. Laden Sie es erneut herunter, um den Rest zu sehen.</translation>
    </message>
    <message>
        <source>Failure.removed</source>
        <translation>„%1“ konnte nicht gelesen werden: Die Datei wurde entfernt.</translation>
    </message>
    <message>
        <source>Failure.folder</source>
        <translation>„%1“ ist ein Ordner, kein Film und kein Lied.</translation>
    </message>
    <message>
        <source>Failure.noPermission</source>
        <translation>„%1“ konnte nicht gelesen werden: Sie haben keine Berechtigung, die Datei zu lesen.</translation>
    </message>
    <message>
        <source>Failure.notLocal</source>
        <translation>„%1“ ist keine Datei auf diesem Computer. Laden Sie sie zuerst herunter und öffnen Sie sie dann.</translation>
    </message>
    <message>
        <source>Failure.refersElsewhere</source>
        <translation>„%1“ ist eine Wiedergabeliste oder Streaming-Liste: Sie nennt andere Dateien oder Internetadressen, die dieser Betrachter aus einer lokalen Datei nicht öffnet.</translation>
    </message>
    <message>
        <source>Failure.memory</source>
        <translation>„%1“ konnte nicht abgespielt werden: Der Arbeitsspeicher reicht nicht aus. Schließen Sie andere Programme und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Failure.nothingToPlay</source>
        <translation>„%1“ enthält kein Bild und keinen Ton, die dieses Programm abspielen kann.</translation>
    </message>
    <message>
        <source>Failure.readError</source>
        <translation>„%1“ konnte nicht gelesen werden: Der Datenträger hat einen Fehler gemeldet.</translation>
    </message>
    <message>
        <source>Failure.damaged</source>
        <translation>„%1“ ist beschädigt: Die Datei ließ sich nur teilweise abspielen.</translation>
    </message>
    <message>
        <source>Failure.codec</source>
        <translation>„%1“ verwendet eine Bild- oder Tonart, die dieses Programm nicht entschlüsseln kann.</translation>
    </message>
    <message>
        <source>Failure.videoCodec</source>
        <translation>„%1“: Diese Art von Video kann nicht gezeigt werden</translation>
    </message>
    <message>
        <source>Failure.sound</source>
        <translation>Der Ton von „%1“ liegt in einer Form vor, die dieses Programm nicht abspielen kann.</translation>
    </message>
    <message>
        <source>Failure.subtitles</source>
        <translation>Die Untertitel von „%1“ können nicht angezeigt werden.</translation>
    </message>
    <message>
        <source>Failure.unknown</source>
        <translation>„%1“ konnte nicht abgespielt werden.</translation>
    </message>
    <message>
        <source>Badge.volume</source>
        <translation>Lautstärke %1 %</translation>
    </message>
    <message>
        <source>Badge.muted</source>
        <translation>Stumm</translation>
    </message>
    <message>
        <source>Badge.rate</source>
        <translation>Tempo %1×</translation>
    </message>
    <message>
        <source>Tracks.audio</source>
        <translation>Ton</translation>
    </message>
    <message>
        <source>Tracks.subtitles</source>
        <translation>Untertitel</translation>
    </message>
    <message>
        <source>Tracks.off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Badge.audio</source>
        <translation>Ton: %1</translation>
    </message>
    <message>
        <source>Badge.subtitles</source>
        <translation>Untertitel: %1</translation>
    </message>
    <message>
        <source>Badge.subtitlesShown</source>
        <translation>Untertitel an</translation>
    </message>
    <message>
        <source>Badge.subtitlesHidden</source>
        <translation>Untertitel aus</translation>
    </message>
    <message>
        <source>Badge.subtitleDelay</source>
        <translation>Untertitelverzögerung %1 ms</translation>
    </message>
    <message>
        <source>Badge.chapter</source>
        <translation>%1 von %2: %3</translation>
    </message>
    <message>
        <source>Badge.chapterNumber</source>
        <translation>Kapitel %1 von %2</translation>
    </message>
    <message>
        <source>Badge.noChapters</source>
        <translation>Keine Kapitel</translation>
    </message>
    <message>
        <source>Badge.loopStart</source>
        <translation>Schleife ab %1 (L noch einmal setzt ihr Ende)</translation>
    </message>
    <message>
        <source>Badge.loopSet</source>
        <translation>Schleife %1 – %2</translation>
    </message>
    <message>
        <source>Badge.loopTooShort</source>
        <translation>Schleife zu kurz: sie muss mindestens ein Bild lang sein</translation>
    </message>
    <message>
        <source>Badge.loopCleared</source>
        <translation>Schleife aufgehoben</translation>
    </message>
    <message>
        <source>Badge.noLoop</source>
        <translation>Keine Schleife gesetzt: L setzt ihren Anfang und ihr Ende</translation>
    </message>
    <message>
        <source>Tracks.chapters</source>
        <translation>Kapitel</translation>
    </message>
    <message>
        <source>Save.copy</source>
        <translation>Kopie speichern …</translation>
    </message>
    <message>
        <source>Save.part</source>
        <translation>Diesen Teil speichern …</translation>
    </message>
    <message>
        <source>Panel.open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Panel.allKinds</source>
        <translation>Filme, Musik und Bilder (%1)</translation>
    </message>
    <message>
        <source>Panel.films</source>
        <translation>Filme (%1)</translation>
    </message>
    <message>
        <source>Panel.music</source>
        <translation>Musik (%1)</translation>
    </message>
    <message>
        <source>Panel.pictures</source>
        <translation>Bilder (%1)</translation>
    </message>
    <message>
        <source>Panel.allFiles</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <source>Panel.saveTitle</source>
        <translation>Datei speichern</translation>
    </message>
    <message>
        <source>Panel.saveMessage</source>
        <translation>Wählen Sie einen Ordner und einen Namen für Ihre Datei.</translation>
    </message>
    <message>
        <source>Panel.fileName</source>
        <translation>Dateiname:</translation>
    </message>
    <message>
        <source>Open.cannotOpen</source>
        <translation>„%1“ kann nicht geöffnet werden: Es ist kein Film, Lied oder Bild, das dieser Viewer lesen kann.</translation>
    </message>
    <message>
        <source>Open.notThere</source>
        <translation>„%1“ ist nicht da: Die Datei wurde vielleicht verschoben, umbenannt oder gelöscht.</translation>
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
    <message>
        <source>display.mode</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>display.plane</source>
        <translation>Flach</translation>
    </message>
    <message>
        <source>display.360</source>
        <translation>360°-Rundblick</translation>
    </message>
    <message>
        <source>display.vr</source>
        <translation>VR-Ansicht</translation>
    </message>
    <message>
        <source>display.vrBox</source>
        <translation>VR-Brille</translation>
    </message>
</context>
</TS>
