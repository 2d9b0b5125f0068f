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
        <source>Picture.decodeFailed</source>
        <translation>seine Bilddaten lassen sich nicht dekodieren (%1).</translation>
    </message>
    <message>
        <source>Picture.cutShort</source>
        <translation>die Datei endet, bevor das Bild zu Ende ist.</translation>
    </message>
    <message>
        <source>Picture.noPreview</source>
        <translation>diese Kamera-RAW-Datei enthält kein Vorschaubild, das sich zeigen ließe.</translation>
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
        <source>Picture.slideshow</source>
        <translation>Diashow (F5)</translation>
    </message>
    <message>
        <source>Picture.copied</source>
        <translation>Bild kopiert</translation>
    </message>
    <message>
        <source>Picture.fileCopied</source>
        <translation>Datei kopiert</translation>
    </message>
    <message>
        <source>Trash.moved</source>
        <translation>In den Papierkorb verschoben — Strg+Z macht es rückgängig</translation>
    </message>
    <message>
        <source>Trash.putBack</source>
        <translation>Aus dem Papierkorb zurückgeholt</translation>
    </message>
    <message>
        <source>Trash.failed</source>
        <translation>„%1“ konnte nicht in den Papierkorb verschoben werden: %2. Die Datei ist, wo sie war.</translation>
    </message>
    <message>
        <source>Trash.unavailable</source>
        <translation>der Papierkorb ist hier nicht nutzbar</translation>
    </message>
    <message>
        <source>Trash.gone</source>
        <translation>die Datei ist nicht mehr da</translation>
    </message>
    <message>
        <source>Trash.putBackFailed</source>
        <translation>„%1“ konnte nicht aus dem Papierkorb zurückgeholt werden: %2. Die Datei liegt noch im Papierkorb.</translation>
    </message>
    <message>
        <source>Trash.placeTaken</source>
        <translation>dort liegt jetzt eine andere Datei dieses Namens</translation>
    </message>
    <message>
        <source>Trash.notInTrash</source>
        <translation>sie ist nicht mehr im Papierkorb</translation>
    </message>
    <message>
        <source>Trash.folderGone</source>
        <translation>ihr Ordner lässt sich nicht wieder anlegen</translation>
    </message>
    <message>
        <source>Trash.copyFailed</source>
        <translation>sie konnte nicht zurückkopiert werden</translation>
    </message>
    <message>
        <source>Trash.deleteForGood</source>
        <translation>„%1“ endgültig löschen? Die Datei kommt nicht in den Papierkorb und lässt sich nicht zurückholen.</translation>
    </message>
    <message>
        <source>Trash.delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Trash.keep</source>
        <translation>Datei behalten</translation>
    </message>
    <message>
        <source>Trash.deleteFailed</source>
        <translation>„%1“ konnte nicht gelöscht werden: %2</translation>
    </message>
    <message>
        <source>Rotation.keepJpeg</source>
        <translation>Die Drehung von „%1“ behalten? Die Ausrichtung wird in die Datei geschrieben; die Bildpunkte bleiben unberührt.</translation>
    </message>
    <message>
        <source>Rotation.keepRewritten</source>
        <translation>Die Drehung von „%1“ behalten? Das Bild wird gedreht neu geschrieben, als %2 ohne Verlust.</translation>
    </message>
    <message>
        <source>Rotation.keep</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Rotation.always</source>
        <translation>Immer behalten</translation>
    </message>
    <message>
        <source>Rotation.dontKeep</source>
        <translation>Nicht behalten</translation>
    </message>
    <message>
        <source>Rotation.cannotKeep</source>
        <translation>Die Drehung von „%1“ lässt sich nicht behalten: %2-Dateien können hier nicht ohne Verlust gedreht geschrieben werden. Die Datei bleibt, wie sie war.</translation>
    </message>
    <message>
        <source>Rotation.cannotKeepAnimation</source>
        <translation>Die Drehung von „%1“ lässt sich nicht behalten: Eine Animation kann hier nicht gedreht geschrieben werden. Die Datei bleibt, wie sie war.</translation>
    </message>
    <message>
        <source>Rotation.failed</source>
        <translation>Die Drehung von „%1“ konnte nicht behalten werden: %2. Die Datei ist unverändert.</translation>
    </message>
    <message>
        <source>Rotation.exifUnreadable</source>
        <translation>ihre EXIF-Daten sind nicht lesbar</translation>
    </message>
    <message>
        <source>Rotation.exifFull</source>
        <translation>ihre EXIF-Daten haben keinen Platz für die Ausrichtung</translation>
    </message>
    <message>
        <source>Rotation.outOfMemory</source>
        <translation>der Speicher reicht nicht, um es zu drehen</translation>
    </message>
    <message>
        <source>Rotation.cannotWrite</source>
        <translation>%1-Dateien lassen sich nicht ohne Verlust gedreht schreiben</translation>
    </message>
    <message>
        <source>Slideshow.every</source>
        <translation>Diashow: alle %1 s</translation>
    </message>
    <message>
        <source>Slideshow.ended</source>
        <translation>Diashow beendet</translation>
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
        <source>Badge.screenshot</source>
        <translation>„%1“ gespeichert</translation>
    </message>
    <message>
        <source>Badge.pictureCopied</source>
        <translation>Bild kopiert</translation>
    </message>
    <message>
        <source>Badge.noPicture</source>
        <translation>Kein Bild aufzunehmen</translation>
    </message>
    <message>
        <source>Screenshot.fail</source>
        <translation>Das Bildschirmfoto konnte nicht in „%1“ gespeichert werden.</translation>
    </message>
    <message>
        <source>Badge.loopOff</source>
        <translation>Wiederholung aus: weiter durch die Liste</translation>
    </message>
    <message>
        <source>Badge.loopFile</source>
        <translation>Wiederholung: diese Datei</translation>
    </message>
    <message>
        <source>Badge.loopList</source>
        <translation>Wiederholung: die Liste</translation>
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
        <translation>„%1“ kann nicht geöffnet werden: Es ist kein Film, Lied oder Bild, das dieses Programm lesen kann.</translation>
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
    <!-- The command table's keys: the shortcuts overlay, input.conf, what each command does. -->
    <message>
        <source>Keys.title</source>
        <translation>Tasten</translation>
    </message>
    <message>
        <source>Keys.fileErrors</source>
        <translation>Einige Zeilen von %1 sind unverständlich und bleiben außen vor; die übrigen Tasten gelten:
%2</translation>
    </message>
    <message>
        <source>Keys.badLine</source>
        <translation>Zeile %1: %2</translation>
    </message>
    <message>
        <source>Command.playPause</source>
        <translation>Abspielen oder anhalten</translation>
    </message>
    <message>
        <source>Command.play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Command.pause</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Command.seekForward</source>
        <translation>%1 s vor</translation>
    </message>
    <message>
        <source>Command.seekBack</source>
        <translation>%1 s zurück</translation>
    </message>
    <message>
        <source>Command.seekForwardPercent</source>
        <translation>%1 % der Länge vor</translation>
    </message>
    <message>
        <source>Command.seekBackPercent</source>
        <translation>%1 % der Länge zurück</translation>
    </message>
    <message>
        <source>Command.seekTo</source>
        <translation>Zu %1 s</translation>
    </message>
    <message>
        <source>Command.seekToStart</source>
        <translation>Zum Anfang</translation>
    </message>
    <message>
        <source>Command.seekToPercent</source>
        <translation>Zu %1 % der Länge</translation>
    </message>
    <message>
        <source>Command.volumeUp</source>
        <translation>%1 % lauter</translation>
    </message>
    <message>
        <source>Command.volumeDown</source>
        <translation>%1 % leiser</translation>
    </message>
    <message>
        <source>Command.volumeSet</source>
        <translation>Lautstärke auf %1</translation>
    </message>
    <message>
        <source>Command.mute</source>
        <translation>Ton aus oder an</translation>
    </message>
    <message>
        <source>Command.muteOn</source>
        <translation>Ton aus</translation>
    </message>
    <message>
        <source>Command.muteOff</source>
        <translation>Ton an</translation>
    </message>
    <message>
        <source>Command.speedAdd</source>
        <translation>Geschwindigkeit um %1</translation>
    </message>
    <message>
        <source>Command.speedMultiply</source>
        <translation>Geschwindigkeit mal %1</translation>
    </message>
    <message>
        <source>Command.speedSet</source>
        <translation>Geschwindigkeit %1</translation>
    </message>
    <message>
        <source>Command.audio</source>
        <translation>Nächste Tonspur</translation>
    </message>
    <message>
        <source>Command.subtitles</source>
        <translation>Nächste Untertitel</translation>
    </message>
    <message>
        <source>Command.audioTrack</source>
        <translation>Tonspur %1</translation>
    </message>
    <message>
        <source>Command.subtitleTrack</source>
        <translation>Untertitel %1</translation>
    </message>
    <message>
        <source>Command.subtitlesOff</source>
        <translation>Keine Untertitel</translation>
    </message>
    <message>
        <source>Command.subtitlesShown</source>
        <translation>Untertitel zeigen oder verbergen</translation>
    </message>
    <message>
        <source>Command.subtitlesEarlier</source>
        <translation>Untertitel %1 s früher</translation>
    </message>
    <message>
        <source>Command.subtitlesLater</source>
        <translation>Untertitel %1 s später</translation>
    </message>
    <message>
        <source>Command.subtitleDelaySet</source>
        <translation>Untertitelversatz %1 s</translation>
    </message>
    <message>
        <source>Command.fullScreen</source>
        <translation>Vollbild an oder aus</translation>
    </message>
    <message>
        <source>Command.fullScreenOn</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>Command.fullScreenOff</source>
        <translation>Vollbild verlassen</translation>
    </message>
    <message>
        <source>Command.zoomSphereIn</source>
        <translation>360°: näher</translation>
    </message>
    <message>
        <source>Command.zoomSphereOut</source>
        <translation>360°: weiter weg</translation>
    </message>
    <message>
        <source>Command.zoomIn</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Command.zoomOut</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Command.zoomFit</source>
        <translation>In das Fenster einpassen</translation>
    </message>
    <message>
        <source>Command.zoomActualSize</source>
        <translation>Originalgröße (100 %)</translation>
    </message>
    <message>
        <source>Command.open</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Command.saveMovie</source>
        <translation>Kopie des Films speichern</translation>
    </message>
    <message>
        <source>Command.savePicture</source>
        <translation>Bild speichern</translation>
    </message>
    <message>
        <source>Command.frameStep</source>
        <translation>Ein Bild vor</translation>
    </message>
    <message>
        <source>Command.frameBackStep</source>
        <translation>Ein Bild zurück</translation>
    </message>
    <message>
        <source>Command.chapterNext</source>
        <translation>Nächstes Kapitel</translation>
    </message>
    <message>
        <source>Command.chapterPrevious</source>
        <translation>Voriges Kapitel (oder der Anfang dieses)</translation>
    </message>
    <message>
        <source>Command.abLoop</source>
        <translation>Schleife: Anfang setzen, Ende setzen, aufheben</translation>
    </message>
    <message>
        <source>Command.savePart</source>
        <translation>Den Teil der Schleife speichern</translation>
    </message>
    <message>
        <source>Command.screenshot</source>
        <translation>Bildschirmfoto speichern (nur das Bild)</translation>
    </message>
    <message>
        <source>Command.screenshotSubtitles</source>
        <translation>Bildschirmfoto mit Untertiteln speichern</translation>
    </message>
    <message>
        <source>Command.cycleLoop</source>
        <translation>Wiederholen: diese Datei, die Liste, aus</translation>
    </message>
    <message>
        <source>Command.speedFaster</source>
        <translation>Schneller</translation>
    </message>
    <message>
        <source>Command.speedSlower</source>
        <translation>Langsamer</translation>
    </message>
    <message>
        <source>Command.trashFile</source>
        <translation>Datei in den Papierkorb verschieben</translation>
    </message>
    <message>
        <source>Command.deleteFile</source>
        <translation>Datei endgültig löschen</translation>
    </message>
    <message>
        <source>Command.undoTrash</source>
        <translation>Datei aus dem Papierkorb zurückholen</translation>
    </message>
    <message>
        <source>Command.rotateClockwise</source>
        <translation>Bild im Uhrzeigersinn drehen</translation>
    </message>
    <message>
        <source>Command.rotateAnticlockwise</source>
        <translation>Bild gegen den Uhrzeigersinn drehen</translation>
    </message>
    <message>
        <source>Command.copyPicture</source>
        <translation>Bild kopieren</translation>
    </message>
    <message>
        <source>Command.copyFile</source>
        <translation>Datei kopieren</translation>
    </message>
    <message>
        <source>Command.slideshow</source>
        <translation>Diashow ein oder aus</translation>
    </message>
    <message>
        <source>Command.slideshowLonger</source>
        <translation>Diashow: jedes Bild länger</translation>
    </message>
    <message>
        <source>Command.slideshowShorter</source>
        <translation>Diashow: jedes Bild kürzer</translation>
    </message>
    <message>
        <source>Command.thumbnailStrip</source>
        <translation>Leiste des Ordners zeigen oder verbergen</translation>
    </message>
    <message>
        <source>Command.statistics</source>
        <translation>Wiedergabezahlen</translation>
    </message>
    <message>
        <source>Command.next</source>
        <translation>Nächste Datei</translation>
    </message>
    <message>
        <source>Command.previous</source>
        <translation>Vorige Datei</translation>
    </message>
    <message>
        <source>Command.close</source>
        <translation>Fenster schließen</translation>
    </message>
    <message>
        <source>Command.quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Command.shortcuts</source>
        <translation>Diese Tasten</translation>
    </message>
    <message>
        <source>Help.description</source>
        <translation>Spielt Filme und Musik ab, zeigt Bilder.</translation>
    </message>
    <message>
        <source>Help.player</source>
        <translation>engine (die eigene Wiedergabe, die Voreinstellung) oder system (playbin von GStreamer).</translation>
    </message>
    <message>
        <source>Help.subFile</source>
        <translation>Eine Untertiteldatei (srt, ass, ssa, vtt), die zu den Filmen angeboten und gezeigt wird.</translation>
    </message>
    <message>
        <source>Help.pathValue</source>
        <translation>PFAD</translation>
    </message>
    <message>
        <source>Help.newWindow</source>
        <translation>Die Dateien in einem eigenen Fenster öffnen, nicht in dem Programm, das schon läuft.</translation>
    </message>
    <message>
        <source>Help.filesName</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Help.files</source>
        <translation>Die Dateien (oder ein Ordner), die geöffnet werden: die erste wird gezeigt, durch die anderen geht es mit Weiter und Zurück; ohne Dateien fragt ein Dialog.</translation>
    </message>
    <message>
        <source>Help.filesSyntax</source>
        <translation>[Dateien…]</translation>
    </message>
    <message>
        <source>Help.playerError</source>
        <translation>--player nimmt engine oder system (system braucht die zweite Wiedergabe im Programm)</translation>
    </message>
    <message>
        <source>Stats.firstPicture</source>
        <translation>erstes Bild</translation>
    </message>
    <message>
        <source>Stats.presented</source>
        <translation>gezeigt</translation>
    </message>
    <message>
        <source>Stats.dropped</source>
        <translation>ausgelassen</translation>
    </message>
    <message>
        <source>Stats.late</source>
        <translation>verspätet</translation>
    </message>
    <message>
        <source>Stats.avOffset</source>
        <translation>Bild/Ton-Versatz</translation>
    </message>
    <message>
        <source>Stats.avOffsetFigures</source>
        <translation>Mittel %1  p95 %2  max. %3 ms</translation>
    </message>
    <message>
        <source>Stats.avOffsetNote</source>
        <translation>(Zeit des Bildes minus Uhr, als es auf dem Bildschirm ankam)</translation>
    </message>
    <message>
        <source>Stats.decoder</source>
        <translation>Decoder</translation>
    </message>
    <message>
        <source>Stats.software</source>
        <translation>Software</translation>
    </message>
    <message>
        <source>Stats.hardware</source>
        <translation>Hardware</translation>
    </message>
    <message>
        <source>Stats.noDecoder</source>
        <translation>keiner</translation>
    </message>
    <message>
        <source>Stats.cpu</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>Stats.peakMemory</source>
        <translation>Speicher (Spitze)</translation>
    </message>
    <message>
        <source>Stats.milliseconds</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>Stats.seconds</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>Stats.megabytes</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>Tip.withKeys</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Tip.keyLine</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Tip.tracks</source>
        <translation>Tonspuren und Untertitel</translation>
    </message>
    <message>
        <source>Tip.speed</source>
        <translation>Abspielgeschwindigkeit</translation>
    </message>
    <message>
        <source>Tip.view</source>
        <translation>Ansicht: flach, 360° oder VR</translation>
    </message>
</context>
</TS>
