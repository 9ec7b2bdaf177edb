<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AppMainWidget</name>
    <message>
        <source>DER QUILLMAR zentravis 2006 ATLAS</source>
        <comment>MAIN_WINDOW</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Globus</source>
        <comment>MAIN_MENU</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Übersicht</source>
        <comment>MAIN_MENU</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nordpol</source>
        <comment>MAIN_MENU</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Südpol</source>
        <comment>MAIN_MENU</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Ansicht</source>
        <comment>MAIN_MENU</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Extras</source>
        <comment>MAIN_MENU</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Marker löschen</source>
        <comment>MAIN_MENU</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Legende drucken</source>
        <comment>MAIN_MENU</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Beleuchtung</source>
        <comment>MAIN_MENU</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Farbschema</source>
        <comment>MAIN_MENU</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Höhenlabor</source>
        <comment>MAIN_MENU</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Info</source>
        <comment>MAIN_MENU</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Beenden</source>
        <comment>MAIN_MENU</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hilfe</source>
        <comment>MAIN_MENU</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Atlas launched without lexicon!</source>
        <comment>INFOBOXCAPTION_ATLAS_WITHOUT_LEXICON</comment>
        <translation>Atlas ohne Lexikon gestartet!</translation>
    </message>
    <message>
        <source>L&apos;atlas fait partie de l&apos;encyclopédie et ne peut pas être démarré seul.
Veuillez démarrer l&apos;encyclopédie et ouvrir l&apos;atlas depuis sa page d&apos;accueil.</source>
        <comment>INFOBOXTEXT_ATLAS_WITHOUT_LEXICON</comment>
        <translation>Der Atlas ist Teil des Lexikons und kann nicht allein gestartet werden.
Bitte starten Sie das Lexikon und öffnen Sie den Atlas von seiner Startseite aus.</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>INFOBOXCAPTION_ATLAS_WITHOUT_LEXICON</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1lexicon</source>
        <comment>LEXICON_APP_NAME</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ozvAppDefReader</name>
    <message>
        <source>OZV - Interner Dateifehler!</source>
        <comment>MAINWINDOW</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>appdef.txt Datei konnte nicht geladen werden.</source>
        <comment>MAINWINDOW</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>appdef.txt Datei enthält keine Section-Eintragung für &apos;views&apos;.</source>
        <comment>MAINWINDOW</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>appdef.txt Datei enthält in der Section &apos;views&apos; keine Ansicht mit &apos;file=&apos;-Eintragung.</source>
        <comment>MAINWINDOW</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>appdef.txt Datei enthält keine Section-Eintragung für StringPool.</source>
        <comment>MAINWINDOW</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>app.def Datei enthält keine &apos;file=&apos;-Eintragung für StringPool.</source>
        <comment>MAINWINDOW</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OZV - Dateifehler!</source>
        <comment>MAINWINDOW</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>StringPool konnte nicht geladen werden.</source>
        <comment>MAINWINDOW</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>appdef.txt Datei enthält mehr als 100 Ansichten. Die weiteren Ansichten werden nicht angezeigt.</source>
        <comment>MAINWINDOW</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>app.def Datei enthält keine &apos;file=&apos;-Eintragung für &apos;search&apos;-Section.</source>
        <comment>MAINWINDOW</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <comment>MAINWINDOW</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ozvDLGColorSchemes</name>
    <message>
        <source>FARBSCHEMA WÄHLEN</source>
        <comment>COLOR_SCHEMES_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ozvDLGHeightLab</name>
    <message>
        <source>Höhen oberhalb </source>
        <comment>HEIGHT_LAB_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> m abschneiden.</source>
        <comment>HEIGHT_LAB_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Meeresspiegel anheben auf </source>
        <comment>HEIGHT_LAB_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HÖHENLABOR</source>
        <comment>HEIGHT_LAB_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ozvDLGLightingSettings</name>
    <message>
        <source>BELEUCHTUNGSEINSTELLUNGEN</source>
        <comment>LIGHTING_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kontrast:</source>
        <comment>LIGHTING_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lichthöhe:</source>
        <comment>LIGHTING_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lichtrichtung:</source>
        <comment>LIGHTING_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schwach</source>
        <comment>LIGHTING_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mittel</source>
        <comment>LIGHTING_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stark</source>
        <comment>LIGHTING_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Niedrig</source>
        <comment>LIGHTING_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hoch</source>
        <comment>LIGHTING_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sehr hoch</source>
        <comment>LIGHTING_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schummerung</source>
        <comment>LIGHTING_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ozvDataLocator</name>
    <message>
        <source>Atlasdaten nicht gefunden!</source>
        <comment>MAINWINDOW</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bitte legen Sie die QUILLMAR zentravis 2006 DVD ein.</source>
        <comment>MEDIA_MESSAGEBOXTEXT</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <comment>MAINWINDOW</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abbruch</source>
        <comment>MAINWINDOW</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ozvInfoDisplay</name>
    <message>
        <source>INFORMATIONEN</source>
        <comment>INFODISPLAY_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maßstab:</source>
        <comment>INFODISPLAY_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position:</source>
        <comment>INFODISPLAY_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Höhe:</source>
        <comment>INFODISPLAY_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strecke:</source>
        <comment>INFODISPLAY_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nicht verfügbar</source>
        <comment>INFODISPLAY_DIALOG</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ozvLegendView</name>
    <message>
        <source>LEGENDE</source>
        <comment>LEGENDVIEW</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ozvMapDisplay</name>
    <message>
        <source>Übersichtskarte.</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vorige Ansicht.</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nächste Ansicht.</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Karte in Zwischenablage kopieren.</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Karte ausdrucken.</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Karte verschieben.
Ziehen verschiebt die Karte.
Linksklick selektiert Objekt in der Karte.</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kartenausschnitt vergrössern.
Ziehen definiert Zoomrechteck.
Linksklick selektiert Objekt in der Karte.</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Messen von Distanzen.</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Marker in Karte platzieren.
Linksklick in die Karte platziert Marker.
Abschluss mit &apos;Return&apos;-Taste.
Abbruch mit &apos;Esc&apos;-Taste.</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kontrollelemente ein/ausblenden.</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Höhenprofilmessung.</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Atlasdaten nicht gefunden!</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bitte legen Sie die QUILLMAR zentravis 2006 DVD ein.</source>
        <comment>MEDIA_MESSAGEBOXTEXT</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abbruch</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Marker löschen</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Soll dieser Marker gelöscht werden?</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ja</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nein</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ozvScaleDisplay</name>
    <message>
        <source> km</source>
        <comment>MAP_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ozvSearchControl</name>
    <message>
        <source>Suche</source>
        <comment>SEARCH_CONTROL</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sortieren:</source>
        <comment>SEARCH_CONTROL</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ozvSearchDisplay</name>
    <message>
        <source>%1 Eintr.</source>
        <comment>SEARCH_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kein Eintr.</source>
        <comment>SEARCH_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Suche...</source>
        <comment>SEARCH_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sortiere...</source>
        <comment>SEARCH_DISPLAY</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sortiere...</source>
        <comment>SORTING_MESSAGE</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Marker</source>
        <comment>MARKER_CHECKBOX</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ozvView</name>
    <message>
        <source>Maßstab 1:%1</source>
        <comment>PRINTOUT_MAPSCALE</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gedruckt mit dem QUILLMAR zentravis 2006 Weltatlas.</source>
        <comment>PRINTOUT_STATEMENT</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
