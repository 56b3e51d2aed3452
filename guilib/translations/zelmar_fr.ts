<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="fr_FR">
<context>
    <name>aboutDialog</name>
    <message>
        <location filename="../src/aboutDialog.ui" line="14" />
        <source>About Zelmar</source>
        <translation>À propos de Zelmar</translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="60" />
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-size:14pt; font-weight:700;"&gt;Zelmar&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-size:14pt; font-weight:700;"&gt;Zelmar&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="70" />
        <source>Zelmar is an appearance-based loop closure detector for autonomous robot. This interface is used to control or to monitor the core process. </source>
        <translation>Zelmar est un détecteur de fermetures de boucle fondé sur l'apparence, pour robots autonomes. Cette interface commande ou surveille le processus de détection. </translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="82" />
        <source>Author :</source>
        <translation>Auteur :</translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="96" />
        <source>Links :</source>
        <translation>Liens :</translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="103" />
        <source>Source page</source>
        <translation>Page des sources</translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="119" />
        <source>Home page</source>
        <translation>Page d'accueil</translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="135" />
        <source>Version :</source>
        <translation>Version :</translation>
    </message>
</context>
<context>
    <name>consoleWidget</name>
    <message>
        <location filename="../src/ConsoleWidget.cpp" line="58" />
        <source>consoleWidget</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/ConsoleWidget.cpp" line="118" />
        <source>Fatal error occurred</source>
        <translation>Erreur fatale</translation>
    </message>
    <message>
        <location filename="../src/ConsoleWidget.cpp" line="120" />
        <source>Error! :
 "%1"
The application will now exit...</source>
        <translation>Erreur ! :
 « %1 »
L'application va se fermer...</translation>
    </message>
</context>
<context>
    <name>mainWindow</name>
    <message>
        <location filename="../src/mainWindow.ui" line="14" />
        <source>Zelmar</source>
        <translation>Zelmar</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="159" />
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="165" />
        <source>&amp;Edit</source>
        <translation>&amp;Édition</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="182" />
        <source>&amp;Detection</source>
        <translation>&amp;Détection</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="186" />
        <source>Select s&amp;ource</source>
        <translation>Choisir la s&amp;ource</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="204" />
        <source>&amp;Window</source>
        <translation>Fe&amp;nêtre</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="208" />
        <source>Show &amp;view</source>
        <translation>Afficher la &amp;vue</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="214" />
        <source>&amp;Figures</source>
        <translation>&amp;Figures</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="226" />
        <source>&amp;?</source>
        <translation>&amp;?</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="261" />
        <source>A posteriori PDF</source>
        <translation>Densité a posteriori</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="291" />
        <source>Statistics</source>
        <translation>Statistiques</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="321" />
        <source>Source</source>
        <translation>Source</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="328" />
        <location filename="../src/mainWindow.ui" line="414" />
        <location filename="../src/mainWindow.ui" line="431" />
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="338" />
        <source>Image rate</source>
        <translation>Cadence d'images</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="364" />
        <source>Hz</source>
        <translation>Hz</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="371" />
        <source>Time limit processing</source>
        <translation>Temps de traitement maximal</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="397" />
        <source>s</source>
        <translation>s</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="404" />
        <source>Elapsed time (hh:mm:ss)</source>
        <translation>Temps écoulé (hh:mm:ss)</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="424" />
        <source>Current image id</source>
        <translation>N° de l'image courante</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="441" />
        <source>Loop closures detected</source>
        <translation>Fermetures de boucle détectées</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="458" />
        <source>Loop closures detected 
(only reactivated ones)</source>
        <translation>Fermetures de boucle détectées 
(réactivées seulement)</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="476" />
        <source>Loop closures rejected</source>
        <translation>Fermetures de boucle rejetées</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="549" />
        <source>Likelihood</source>
        <translation>Vraisemblance</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="583" />
        <source>Console</source>
        <translation>Console</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="610" />
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="618" />
        <source>&amp;Usb device</source>
        <translation>Périphérique &amp;USB</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="626" />
        <source>&amp;Video...</source>
        <translation>&amp;Vidéo...</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="634" />
        <source>&amp;Images...</source>
        <translation>&amp;Images...</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="642" />
        <source>&amp;Database...</source>
        <translation>&amp;Base de données...</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="647" />
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="652" />
        <source>&amp;About...</source>
        <translation>À &amp;propos...</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="657" />
        <source>&amp;Preferences...</source>
        <translation>&amp;Préférences...</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="666" />
        <source>&amp;Start</source>
        <translation>&amp;Démarrer</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="678" />
        <source>&amp;Pause</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="687" />
        <source>S&amp;top</source>
        <translation>&amp;Arrêter</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="699" />
        <source>Pause on &amp;match</source>
        <translation>Pause sur &amp;correspondance</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="711" />
        <source>Pause when a loop hypothesis is &amp;rejected</source>
        <translation>Pause quand une hypothèse de boucle est &amp;rejetée</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="716" />
        <source>Save/re&amp;load the memory</source>
        <translation>Enregistrer/re&amp;charger la mémoire</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="721" />
        <source>&amp;Apply settings to the detector</source>
        <translation>&amp;Appliquer les réglages au détecteur</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="726" />
        <source>D&amp;ump the memory</source>
        <translation>&amp;Vider la mémoire dans un fichier</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="731" />
        <source>Dump the p&amp;rediction matrix</source>
        <translation>Vider la matrice de p&amp;rédiction</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="736" />
        <source>&amp;Clear the cache</source>
        <translation>E&amp;ffacer le cache</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="741" />
        <source>&amp;Generate map...</source>
        <translation>&amp;Générer la carte...</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="746" />
        <source>&amp;Delete memory</source>
        <translation>&amp;Supprimer la mémoire</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="751" />
        <source>Show &amp;working directory in file browser</source>
        <translation>Montrer le répertoire de &amp;travail</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="756" />
        <source>&amp;Save state</source>
        <translation>&amp;Enregistrer l'état</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="761" />
        <source>&amp;Load state</source>
        <translation>&amp;Charger l'état</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="769" />
        <source>Auto screen ca&amp;pture...</source>
        <translation>&amp;Capture d'écran automatique...</translation>
    </message>
</context>
<context>
    <name>preferencesDialog</name>
    <message>
        <location filename="../src/preferencesDialog.ui" line="14" />
        <source>Preferences</source>
        <translation>Préférences</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="92" />
        <source>0General settings (GUI)</source>
        <translation>0Réglages généraux (interface)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="108" />
        <source>Keep images received. Used to show the loop closure image. (The cache can be cleared with the related action in the Edit menu)</source>
        <translation>Garder les images reçues, pour afficher l'image de la boucle. (Le cache s'efface depuis le menu Édition)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="125" />
        <location filename="../src/preferencesDialog.ui" line="165" />
        <location filename="../src/preferencesDialog.ui" line="205" />
        <source>DEBUG</source>
        <translation>DEBUG</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="130" />
        <location filename="../src/preferencesDialog.ui" line="170" />
        <location filename="../src/preferencesDialog.ui" line="210" />
        <source>INFO</source>
        <translation>INFO</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="135" />
        <location filename="../src/preferencesDialog.ui" line="175" />
        <location filename="../src/preferencesDialog.ui" line="215" />
        <source>WARNING</source>
        <translation>WARNING</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="140" />
        <location filename="../src/preferencesDialog.ui" line="180" />
        <location filename="../src/preferencesDialog.ui" line="220" />
        <source>ERROR</source>
        <translation>ERROR</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="148" />
        <source>Logger level</source>
        <translation>Niveau de journalisation</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="188" />
        <source>Logger event sent level (fatal messages are always sent)</source>
        <translation>Niveau des messages envoyés (les messages fatals le sont toujours)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="225" />
        <source>FATAL</source>
        <translation>FATAL</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="233" />
        <source>Logger level on which the process will automatically pause, showing the log console. A level set under the logger event level will do nothing.</source>
        <translation>Niveau de message qui met la détection en pause et montre la console. Un niveau inférieur au niveau envoyé est sans effet.</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="253" />
        <source>Logger print time</source>
        <translation>Horodater les messages</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="270" />
        <source>No log</source>
        <translation>Aucun journal</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="275" />
        <source>Console</source>
        <translation>Console</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="280" />
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="288" />
        <source>Logger type: 
when using the file type, logs are saved in Logzelmar.txt (located in the working directory)</source>
        <translation>Type de journal : 
en mode fichier, les messages sont écrits dans Logzelmar.txt (dans le répertoire de travail)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="309" />
        <source>Vertical layout used for the main window </source>
        <translation>Disposition verticale de la fenêtre principale </translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="329" />
        <source>Flip image (as like a mirror)</source>
        <translation>Retourner l'image (comme un miroir)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="349" />
        <source>Show image when an hypothesis is rejected</source>
        <translation>Afficher l'image quand une hypothèse est rejetée</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="369" />
        <source>Show the image of the highest hypothesis</source>
        <translation>Afficher l'image de la meilleure hypothèse</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="389" />
        <source>Beep! on special events (finished processing the data set, an error has occured, ...)</source>
        <translation>Bip lors des événements importants (fin des données, erreur...)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="412" />
        <source>Keypoints opacity</source>
        <translation>Opacité des points clés</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="425" />
        <source>Save/load configurations</source>
        <translation>Enregistrer/charger les configurations</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="431" />
        <source>Save all configurations to ...</source>
        <translation>Enregistrer toutes les configurations sous...</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="438" />
        <source>Load all configurations from ...</source>
        <translation>Charger toutes les configurations depuis...</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="465" />
        <source>0Source</source>
        <translation>0Source</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="475" />
        <source>Usb device (Webcam)</source>
        <translation>Périphérique USB (webcam)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="480" />
        <source>Images (ex. 1.jpg, 2.jpg...)</source>
        <translation>Images (ex. 1.jpg, 2.jpg...)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="485" />
        <source>Video file (AVI)</source>
        <translation>Fichier vidéo (AVI)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="490" />
        <source>Database</source>
        <translation>Base de données</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="498" />
        <source>Source type</source>
        <translation>Type de source</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="527" />
        <source>Image rate (img/s)</source>
        <translation>Cadence d'images (img/s)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="547" />
        <source>Auto restart</source>
        <translation>Redémarrage automatique</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="573" />
        <source>Image width (set to 0 to use the default size of the source)</source>
        <translation>Largeur de l'image (0 pour la taille de la source)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="599" />
        <source>Image height (set to 0 to use the default size of the source)</source>
        <translation>Hauteur de l'image (0 pour la taille de la source)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="628" />
        <location filename="../src/preferencesDialog.ui" line="647" />
        <source>Usb device</source>
        <translation>Périphérique USB</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="689" />
        <source>Images dataset</source>
        <translation>Jeu d'images</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="705" />
        <location filename="../src/preferencesDialog.ui" line="800" />
        <location filename="../src/preferencesDialog.ui" line="855" />
        <location filename="../src/preferencesDialog.ui" line="1091" />
        <location filename="../src/preferencesDialog.ui" line="2984" />
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="725" />
        <source>Start position (default 1, 0=start from the last)</source>
        <translation>Position de départ (1 par défaut, 0 = depuis la dernière)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="742" />
        <source>Refresh the directory files list after each image loaded</source>
        <translation>Relire la liste des fichiers après chaque image</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="784" />
        <source>Video (AVI)</source>
        <translation>Vidéo (AVI)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="839" />
        <source>Database (Sqlite3)</source>
        <translation>Base de données (Sqlite3)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="869" />
        <source>Ignore children signatures</source>
        <translation>Ignorer les signatures enfants</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="919" />
        <source>0Zelmar settings</source>
        <translation>0Réglages de Zelmar</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="935" />
        <source>Publish statistics</source>
        <translation>Publier les statistiques</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="964" />
        <source>Max time allowed (sec)</source>
        <translation>Temps maximal permis (s)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="987" />
        <source>Images buffer size (0 means inf)</source>
        <translation>Taille du tampon d'images (0 = infini)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1010" />
        <source>Minimum size of the working memory to create loop closure hypotheses</source>
        <translation>Taille minimale de la mémoire de travail pour créer des hypothèses de boucle</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1039" />
        <source>Loop closure threshold</source>
        <translation>Seuil de fermeture de boucle</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1068" />
        <source>The loop closure hypothesis must be over LoopRatio x lastHypothesisValue</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1098" />
        <source>Working directory (where the database is saved/loaded)</source>
        <translation>Répertoire de travail (où la base de données est enregistrée)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1121" />
        <source>Maximum locations retrieved at the same time from LTM to WM.</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1141" />
        <source>Select next actions using directly the more recent neighbor of the current node, otherwise, highest hypothesis is used</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1161" />
        <source>Actions sent also on rejected hypotheses</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1190" />
        <source>Actions are not sent when the loop closure hypothesis is under the confidence threshold</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1220" />
        <source>1Bayes filter</source>
        <translation>1Filtre bayésien</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1226" />
        <source>Prediction probabilities for each loop closure event:
We can edit how will like the prediction used in the Bayes filter when there is a loop closure hypothesis. The values of the sliders are in %. LC is the loop closure event. +- values are the probabilities to be at one of the neighbours of the LC after a loop closure on LC. VP (virtual place) is the probability to be in a new place since a loop closure was found on the last iteration.</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1247" />
        <source>VP</source>
        <translation>VP</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1268" />
        <location filename="../src/preferencesDialog.ui" line="1325" />
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1304" />
        <source>LC</source>
        <translation>LC</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1361" />
        <source>Neighbors</source>
        <translation>Voisins</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1378" />
        <source>Prediction</source>
        <translation>Prédiction</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1401" />
        <source>Sum</source>
        <translation>Somme</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1415" />
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1434" />
        <source>Prediction probability for the no loop closure event:
The VP here is the probability to be in a new place since no loop closure was found on the last iteration.</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1447" />
        <source>Virtual place prior</source>
        <translation>A priori du lieu virtuel</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1475" />
        <source>(NOTE) If you want to use the virtual place (VP) probability, the option "Common signature used" in the Memory panel must be set to true (this will update the common signature representing the virtual place)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1505" />
        <source>1Memory strategy</source>
        <translation>1Stratégie de mémoire</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1536" />
        <source>Retrieval threshold</source>
        <translation>Seuil de rappel</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1556" />
        <source>Retrieved words are compared to the last words added in the dictionary (which are not yet indexed, may be add a time overhead for a minor likelihood improvement)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1579" />
        <source>Short-time memory size</source>
        <translation>Taille de la mémoire à court terme</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1599" />
        <source>Incremental Memory</source>
        <translation>Mémoire incrémentale</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1619" />
        <source>Common signature used (virtual place)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1648" />
        <source>(iterations) Delay required to transfer a signature to the database</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1668" />
        <source>Clean the neighborhood of the retrieved id</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1703" />
        <source>Ratio of locations after the last loop closure in WM that cannot be transferred</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1733" />
        <source>2Database</source>
        <translation>2Base de données</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1749" />
        <source>Keep raw data (images) </source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1769" />
        <source>Database auto cleaning : don't save signature with a loop closure (only keeping the newest one).</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1792" />
        <source>Minimum signatures needed in the trash to save them. The trash thread will save in a chunk instead of small database queries.</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1818" />
        <source>(KeypointMemory) Minimum visual words needed in the trash to save them. The trash thread will save in a chunk instead of small database queries.</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1838" />
        <source>Using database in the memory instead of a file on the hard disk (this greatly improve database access performance but it requires more RAM memory)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1864" />
        <source>Sqlite3 cache size,
see Sqlite3 doc 'PRAGMA cache_size'</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1879" />
        <source>DELETE</source>
        <translation>DELETE</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1884" />
        <source>TRUNCATE</source>
        <translation>TRUNCATE</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1889" />
        <source>PERSIST</source>
        <translation>PERSIST</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1894" />
        <source>MEMORY</source>
        <translation>MEMORY</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1899" />
        <source>OFF</source>
        <translation>OFF</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1907" />
        <source>Sqlite3 journal mode,
see Sqlite3 doc 'PRAGMA journal_mode'</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1938" />
        <source>2Rehearsal</source>
        <translation>2Répétition</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1963" />
        <source>Similarity threshold (set to 1 to disable rehearsal)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1983" />
        <source>Only compare to the last signature in STM, otherwise all signatures in STM are compared.</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2013" />
        <source>1Signature</source>
        <translation>1Signature</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2032" />
        <source>Words per image target</source>
        <translation>Nombre de mots visé par image</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2038" />
        <source>0 means that the response (hessian) threshold 
used for the detector will not be adapted. 
Otherwise, the threshold is modified to 
generate the number of words requested.</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2067" />
        <source>Bad signature ratio (less than Ratio x AverageWordsPerImage = bad)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2087" />
        <source>Use adaptive response threshold</source>
        <translation>Seuil de réponse adaptatif</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2101" />
        <location filename="../src/preferencesDialog.ui" line="2133" />
        <source>SURF</source>
        <translation>SURF</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2106" />
        <source>Star</source>
        <translation>Star</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2111" />
        <location filename="../src/preferencesDialog.ui" line="2148" />
        <source>SIFT</source>
        <translation>SIFT</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2119" />
        <source>Keypoint detector</source>
        <translation>Détecteur de points clés</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2138" />
        <source>Color+SURF</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2143" />
        <source>Laplacian+SURF</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2153" />
        <source>Hue+SURF</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2161" />
        <source>Keypoint descriptor</source>
        <translation>Descripteur de points clés</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2181" />
        <source>Use the tf-idf method to compute the likelihood</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2201" />
        <source>If the dictionary update and signature creation were parallelized</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2227" />
        <source>ROI ratios [left, right, top, bottom]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2247" />
        <source>If tf-idf weighting is normalized by the words count ratio between compared signatures</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2267" />
        <source>If using only sensors state (without actuators) for the sensorimotor state nearest neighbor computation</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2280" />
        <location filename="../src/preferencesDialog.ui" line="2300" />
        <location filename="../src/preferencesDialog.ui" line="2320" />
        <location filename="../src/preferencesDialog.ui" line="2340" />
        <source> %</source>
        <translation> %</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2287" />
        <source>Left ROI ratio (0 = no change)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2307" />
        <source>Right ROI ratio (0 = no change)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2327" />
        <source>Top ROI ratio (0 = no change)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2347" />
        <source>Bottom ROI ratio (0 = no change)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2377" />
        <source>2SURF detector</source>
        <translation>2Détecteur SURF</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2402" />
        <source>Hessian threshold</source>
        <translation>Seuil du hessien</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2425" />
        <source>Octaves</source>
        <translation>Octaves</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2448" />
        <source>Octave layers</source>
        <translation>Couches par octave</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2468" />
        <source>GPU version (as well for descriptor) - OpenCV must be compiled with CUDA from NVidia, otherwise, the application may crash if set.</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2488" />
        <source>U-SURF used (only with GPU version)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2518" />
        <source>2Star detector</source>
        <translation>2Détecteur Star</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2537" />
        <source>Maximum size</source>
        <translation>Taille maximale</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2560" />
        <source>Response threshold</source>
        <translation>Seuil de réponse</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2583" />
        <source>Line threshold projected</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2606" />
        <source>Line threshold binarized</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2629" />
        <source>Suppress Nonmax size</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2659" />
        <source>2SIFT detector</source>
        <translation>2Détecteur SIFT</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2684" />
        <source>Threshold</source>
        <translation>Seuil</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2713" />
        <source>Edge threshold</source>
        <translation>Seuil de bord</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2743" />
        <source>2SURF descriptor</source>
        <translation>2Descripteur SURF</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2759" />
        <source>Descriptor extended (true=128, false=64)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2789" />
        <source>2Dictionary</source>
        <translation>2Dictionnaire</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2799" />
        <source>Naive</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2804" />
        <source>KdTree OpenCV</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2809" />
        <source>KdForest FLANN</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2817" />
        <source>Nearest neighbor strategy</source>
        <translation>Stratégie du plus proche voisin</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2837" />
        <source>Use an incremental dictionary</source>
        <translation>Dictionnaire incrémental</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2866" />
        <source>Minimum distance (for the nearest neighbor)
Lower the distance -&gt; higher the precision</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2887" />
        <source>Use nearest neighbor distance ratio approach (NNDR)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2916" />
        <source>NNDR ratio
(A matching pair is accepted, if its distance is closer than X times the distance of the second nearest neighbor)
Lower the ratio -&gt; higher the precision</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2938" />
        <source>Use a minimum distance for the nearest neighbor</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2961" />
        <source>Maximum number of leafs checked (when using kd-trees)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2991" />
        <source>Path to a pre-computed dictionary (when "Use an incremental dictionary" is not set)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3021" />
        <source>1Hypotheses verification strategies</source>
        <translation>1Vérification des hypothèses</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3031" />
        <source>No verification</source>
        <translation>Aucune vérification</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3036" />
        <source>Similarity</source>
        <translation>Similarité</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3041" />
        <source>Epipolar constraints</source>
        <translation>Contraintes épipolaires</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3049" />
        <source>Hypotheses verification</source>
        <translation>Vérification des hypothèses</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3079" />
        <source>2Similarity verification</source>
        <translation>2Vérification par similarité</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3104" />
        <source>Minimum similarity to accept an hypothesis</source>
        <translation>Similarité minimale pour accepter une hypothèse</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3134" />
        <source>2Epipolar constraints</source>
        <translation>2Contraintes épipolaires</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3153" />
        <source>Minimum match count to accept a loop closure</source>
        <translation>Nombre minimal de correspondances pour accepter une boucle</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3182" />
        <source>Fundamental Matrix : Distance (pixels) for inliers</source>
        <translation type="unfinished" />
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3211" />
        <source>Fundamental Matrix : Ransac performance</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source> MB</source>
        <translation> Mo</translation>
    </message>
    <message>
        <source>Memory for the images kept. The oldest leave first; they are read back from the memory database when a view needs them.</source>
        <translation>Mémoire des images gardées. Les plus anciennes partent d'abord ; elles sont relues dans la base de données de la mémoire quand une vue en a besoin.</translation>
    </message>
    <message>
        <source>System</source>
        <translation>Système</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Clair</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Sombre</translation>
    </message>
    <message>
        <source>Theme of the windows: the system's, light or dark.</source>
        <translation>Thème des fenêtres : celui du système, clair ou sombre.</translation>
    </message>
</context>
<context>
    <name>zelmar</name>
    <message>
        <location filename="../src/SettingsFileCheck.cpp" line="23" />
        <source>no file name was given</source>
        <translation>aucun nom de fichier n'a été donné</translation>
    </message>
    <message>
        <location filename="../src/SettingsFileCheck.cpp" line="28" />
        <source>it cannot be examined (%1)</source>
        <translation>il ne peut pas être examiné (%1)</translation>
    </message>
    <message>
        <location filename="../src/SettingsFileCheck.cpp" line="33" />
        <source>it is a link to a file that does not exist</source>
        <translation>c'est un lien vers un fichier qui n'existe pas</translation>
    </message>
    <message>
        <location filename="../src/SettingsFileCheck.cpp" line="35" />
        <source>it is a folder</source>
        <translation>c'est un dossier</translation>
    </message>
    <message>
        <location filename="../src/SettingsFileCheck.cpp" line="37" />
        <source>it is not a regular file (a pipe, a device or a socket)</source>
        <translation>ce n'est pas un fichier ordinaire (tube, périphérique ou socket)</translation>
    </message>
    <message>
        <location filename="../src/SettingsFileCheck.cpp" line="39" />
        <location filename="../src/SettingsFileCheck.cpp" line="46" />
        <source>it cannot be read</source>
        <translation>il ne peut pas être lu</translation>
    </message>
    <message>
        <location filename="../src/SettingsFileCheck.cpp" line="50" />
        <source>it is not a settings file (its content is not of the INI format)</source>
        <translation>ce n'est pas un fichier de réglages (son contenu n'est pas au format INI)</translation>
    </message>
</context>
<context>
    <name>zelmar::DetailedProgressDialog</name>
    <message>
        <location filename="../src/DetailedProgressDialog.cpp" line="17" />
        <source>Close when done.</source>
        <translation>Fermer à la fin.</translation>
    </message>
    <message>
        <location filename="../src/DetailedProgressDialog.cpp" line="18" />
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <location filename="../src/DetailedProgressDialog.cpp" line="18" />
        <source>Finished!</source>
        <translation>Terminé !</translation>
    </message>
</context>
<context>
    <name>zelmar::ImageView</name>
    <message>
        <location filename="../src/ImageView.cpp" line="103" />
        <source>the picture is empty</source>
        <translation>l'image est vide</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="61" />
        <source>the page size is not supported</source>
        <translation>la taille de page n'est pas prise en charge</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="50" />
        <source>the file cannot be written</source>
        <translation>le fichier ne peut pas être écrit</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="111" />
        <source>it is not a regular file</source>
        <translation>ce n'est pas un fichier ordinaire</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="118" />
        <source>the format "%1" is not one of png, jpg, xpm, pdf and svg</source>
        <translation>le format « %1 » n'est pas l'un de png, jpg, xpm, pdf et svg</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="148" />
        <source>Show image</source>
        <translation>Afficher l'image</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="149" />
        <source>Show features</source>
        <translation>Afficher les points clés</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="150" />
        <source>Save picture...</source>
        <translation>Enregistrer l'image...</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="255" />
        <source>Save figure to ...</source>
        <translation>Enregistrer la figure sous...</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="263" />
        <source>Zelmar</source>
        <translation>Zelmar</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="263" />
        <source>Cannot save the picture to "%1": %2.</source>
        <translation>Impossible d'enregistrer l'image « %1 » : %2.</translation>
    </message>
</context>
<context>
    <name>zelmar::MainWindow</name>
    <message>
        <location filename="../src/MainWindow.cpp" line="93" />
        <source>Loading...</source>
        <translation>Chargement...</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="96" />
        <location filename="../src/MainWindow.cpp" line="97" />
        <location filename="../src/MainWindowLayout.cpp" line="121" />
        <location filename="../src/MainWindowLayout.cpp" line="156" />
        <location filename="../src/MainWindowRun.cpp" line="235" />
        <location filename="../src/MainWindowRun.cpp" line="284" />
        <location filename="../src/MainWindowRun.cpp" line="288" />
        <location filename="../src/MainWindowSources.cpp" line="79" />
        <location filename="../src/MainWindowSources.cpp" line="109" />
        <location filename="../src/MainWindowSources.cpp" line="122" />
        <source>Zelmar</source>
        <translation>Zelmar</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="132" />
        <source>Posterior</source>
        <translation>A posteriori</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="137" />
        <source>Loop closure thr</source>
        <translation>Seuil de boucle</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="139" />
        <source>Retrieval thr</source>
        <translation>Seuil de rappel</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="145" />
        <source>Likelihood</source>
        <translation>Vraisemblance</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="154" />
        <source>Initialization</source>
        <translation>Initialisation</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="167" />
        <source>Control toolbar</source>
        <translation>Barre de commande</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="169" />
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="246" />
        <source>&amp;Recent sources</source>
        <translation>Sources &amp;récentes</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="298" />
        <location filename="../src/MainWindow.cpp" line="322" />
        <location filename="../src/MainWindow.cpp" line="354" />
        <location filename="../src/MainWindow.cpp" line="370" />
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="334" />
        <location filename="../src/MainWindow.cpp" line="356" />
        <source>Detecting...</source>
        <translation>Détection...</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="343" />
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="345" />
        <source>Paused...</source>
        <translation>En pause...</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="381" />
        <source>Monitoring...</source>
        <translation>Surveillance...</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="430" />
        <source>Paused: loop closure accepted between images %1 and %2 (Pause on match).</source>
        <translation>En pause : fermeture de boucle acceptée entre les images %1 et %2 (pause sur correspondance).</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="433" />
        <source>Paused: loop hypothesis %1 rejected for image %2.</source>
        <translation>En pause : hypothèse de boucle %1 rejetée pour l'image %2.</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="461" />
        <source>Paused: a message was logged, see the console.</source>
        <translation>En pause : un message a été journalisé, voir la console.</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="487" />
        <source>The detector cannot start: %1</source>
        <translation>Le détecteur ne peut pas démarrer : %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="488" />
        <source>[ERROR] </source>
        <translation>[ERREUR] </translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="143" />
        <location filename="../src/MainWindowDisplay.cpp" line="192" />
        <source>Match ID = %1</source>
        <translation>Correspondance = %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="148" />
        <source>New ID = %1</source>
        <translation>Nouvelle image = %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="198" />
        <source>Loop hypothesis (%1) rejected!</source>
        <translation>Hypothèse de boucle (%1) rejetée !</translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="199" />
        <source>Rejected hypothesis</source>
        <translation>Hypothèse rejetée</translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="205" />
        <source>Highest hypothesis (%1)</source>
        <translation>Meilleure hypothèse (%1)</translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="224" />
        <source>[Retrieved!] </source>
        <translation>[Rappelée !] </translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="98" />
        <source>Screen captured "%1"</source>
        <translation>Écran capturé « %1 »</translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="108" />
        <source>Select format</source>
        <translation>Choisir le format</translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="108" />
        <source>Format:</source>
        <translation>Format :</translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="122" />
        <source>There is no figure shown.</source>
        <translation>Aucune figure n'est affichée.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="123" />
        <source>Do you want to save anyway ? (this will erase the previous saved configuration)</source>
        <translation>Enregistrer quand même ? (la configuration enregistrée précédemment sera effacée)</translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="148" />
        <source>Loading failed</source>
        <translation>Échec du chargement</translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="148" />
        <source>Corrupted figures setup...</source>
        <translation>Configuration des figures corrompue...</translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="157" />
        <source>The working directory "%1" cannot be opened in the file browser.</source>
        <translation>Le répertoire de travail « %1 » ne peut pas être ouvert dans le gestionnaire de fichiers.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="66" />
        <source>Save File</source>
        <translation>Enregistrer le fichier</translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="66" />
        <source>Graphiz file (*.dot)</source>
        <translation>Fichier Graphviz (*.dot)</translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="79" />
        <source>The remote database file "%1" and log files will be deleted. Are you sure you want to continue? (This cannot be reverted)</source>
        <translation>La base de données distante « %1 » et les journaux seront supprimés. Continuer ? (Impossible à annuler)</translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="83" />
        <source>The database file "%1" (%2 MB) and log files will be deleted. Are you sure you want to continue? (This cannot be reverted)</source>
        <translation>La base de données « %1 » (%2 Mo) et les journaux seront supprimés. Continuer ? (Impossible à annuler)</translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="89" />
        <source>Deleting memory...</source>
        <translation>Suppression de la mémoire...</translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="113" />
        <source>Delete memory (%1 MB)</source>
        <translation>Supprimer la mémoire (%1 Mo)</translation>
    </message>
    <message>
        <location filename="../src/MainWindowPreferences.cpp" line="84" />
        <source>The remote working directory can't be changed while the interface is in monitoring mode.</source>
        <translation>Le répertoire de travail distant ne peut pas être changé en mode surveillance.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowPreferences.cpp" line="86" />
        <source>The working directory can't be changed while the detector is running. This will be applied when the detector will stop.</source>
        <translation>Le répertoire de travail ne peut pas être changé pendant la détection. Le changement sera appliqué à l'arrêt du détecteur.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowPreferences.cpp" line="88" />
        <source>Working memory changed</source>
        <translation>Mémoire de travail modifiée</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="54" />
        <source>USB device %1</source>
        <translation>Périphérique USB %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="66" />
        <source>precision %1, recall %2</source>
        <translation>précision %1, rappel %2</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="71" />
        <source>Run finished: %1 images, %2 loop closures accepted, %3 rejected</source>
        <translation>Fin de la séquence : %1 images, %2 fermetures de boucle acceptées, %3 rejetées</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="77" />
        <source>, in %1.</source>
        <translation>, en %1.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="119" />
        <source>Run finished in %1</source>
        <translation>Séquence terminée en %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="120" />
        <source>%1 images, %2 loop closures accepted, %3 rejected</source>
        <translation>%1 images, %2 fermetures de boucle acceptées, %3 rejetées</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="141" />
        <source>To begin, choose a source in Detection &gt; Select source, then press Start (%1).</source>
        <translation>Pour commencer, choisissez une source dans Détection &gt; Choisir la source, puis appuyez sur Démarrer (%1).</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="165" />
        <source>No source chosen</source>
        <translation>Aucune source choisie</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="165" />
        <source>Source: %1</source>
        <translation>Source : %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="172" />
        <source>image %1 of %2</source>
        <translation>image %1 sur %2</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="174" />
        <source>image %1</source>
        <translation>image %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="235" />
        <source>The source "%1" no longer exists.</source>
        <translation>La source « %1 » n'existe plus.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="284" />
        <source>The user guide is not installed.</source>
        <translation>Le guide de l'utilisateur n'est pas installé.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="289" />
        <source>No program could open the user guide "%1".</source>
        <translation>Aucun programme n'a pu ouvrir le guide « %1 ».</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSources.cpp" line="79" />
        <source>A camera is running, stop it first.</source>
        <translation>Une caméra fonctionne déjà, arrêtez-la d'abord.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSources.cpp" line="109" />
        <source>Source type is not supported...</source>
        <translation>Ce type de source n'est pas pris en charge...</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSources.cpp" line="119" />
        <source>Camera initialization failed...</source>
        <translation>L'initialisation de la caméra a échoué...</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSources.cpp" line="158" />
        <source>Stopping process...</source>
        <translation>Arrêt du traitement...</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSources.cpp" line="158" />
        <source>Are you sure you want to stop the process?</source>
        <translation>Voulez-vous vraiment arrêter le traitement ?</translation>
    </message>
    <message>
        <source>Rewind: Left and Right step one record, Home goes to the first, End to the newest</source>
        <translation>Retour en arrière : Gauche et Droite avancent d'un enregistrement, Début va au premier, Fin au plus récent</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>Direct</translation>
    </message>
    <message>
        <source>Show the newest record as it comes</source>
        <translation>Montrer l'enregistrement le plus récent dès son arrivée</translation>
    </message>
    <message>
        <source>Live: image %1</source>
        <translation>Direct : image %1</translation>
    </message>
    <message>
        <source>Record %1 of %2: image %3</source>
        <translation>Enregistrement %1 sur %2 : image %3</translation>
    </message>
    <message>
        <source>No image of place %1 is kept</source>
        <translation>Aucune image du lieu %1 n'est gardée</translation>
    </message>
    <message>
        <source>Place %1</source>
        <translation>Lieu %1</translation>
    </message>
    <message>
        <source>Place id</source>
        <translation>Identifiant du lieu</translation>
    </message>
    <message>
        <source>Export session to ...</source>
        <translation>Exporter la session dans ...</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be made.</source>
        <translation>Le dossier « %1 » ne peut pas être créé.</translation>
    </message>
</context>
<context>
    <name>zelmar::Plot</name>
    <message>
        <location filename="../src/Plot.cpp" line="284" />
        <source>Show legend</source>
        <translation>Afficher la légende</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="285" />
        <source>Show grid</source>
        <translation>Afficher la grille</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="286" />
        <source>Show refresh rate</source>
        <translation>Afficher la fréquence de rafraîchissement</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="287" />
        <source>Keep all data</source>
        <translation>Garder toutes les données</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="288" />
        <source>No maximum items shown</source>
        <translation>Pas de nombre maximal d'éléments</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="289" />
        <source>10</source>
        <translation>10</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="290" />
        <source>50</source>
        <translation>50</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="291" />
        <source>100</source>
        <translation>100</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="292" />
        <source>500</source>
        <translation>500</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="293" />
        <source>1000</source>
        <translation>1000</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="301" />
        <source>Vertical line...</source>
        <translation>Ligne verticale...</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="302" />
        <source>Horizontal line...</source>
        <translation>Ligne horizontale...</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="303" />
        <source>Change title</source>
        <translation>Changer le titre</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="304" />
        <source>Change X label...</source>
        <translation>Changer l'étiquette X...</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="305" />
        <source>Change Y label...</source>
        <translation>Changer l'étiquette Y...</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="306" />
        <source>Vertical orientation</source>
        <translation>Orientation verticale</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="308" />
        <source>Save figure...</source>
        <translation>Enregistrer la figure...</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="309" />
        <source>Auto screen capture...</source>
        <translation>Capture d'écran automatique...</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="310" />
        <source>Clear data</source>
        <translation>Effacer les données</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="315" />
        <source>Plot</source>
        <translation>Graphique</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="320" />
        <source>Maximum items shown</source>
        <translation>Nombre maximal d'éléments affichés</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="324" />
        <source>Add line</source>
        <translation>Ajouter une ligne</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="330" />
        <source>Y label</source>
        <translation>Étiquette Y</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="777" />
        <source>Title :</source>
        <translation>Titre :</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="783" />
        <source>X axis label :</source>
        <translation>Étiquette de l'axe X :</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="789" />
        <source>Y axis label :</source>
        <translation>Étiquette de l'axe Y :</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="815" />
        <location filename="../src/Plot.cpp" line="820" />
        <source>New line name :</source>
        <translation>Nom de la nouvelle ligne :</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="818" />
        <source>The name is not valid or it is already used in this plot.</source>
        <translation>Ce nom n'est pas valide ou est déjà utilisé dans ce graphique.</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="826" />
        <source>%1 value (min=%2, max=%3):</source>
        <translation>Valeur %1 (min=%2, max=%3) :</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="839" />
        <source>Save figure to ...</source>
        <translation>Enregistrer la figure sous...</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="892" />
        <source>Select format</source>
        <translation>Choisir le format</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="892" />
        <source>Format:</source>
        <translation>Format :</translation>
    </message>
</context>
<context>
    <name>zelmar::PlotLegend</name>
    <message>
        <location filename="../src/PlotLegend.cpp" line="78" />
        <source>Use flat buttons</source>
        <translation>Boutons plats</translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="81" />
        <source>Legend</source>
        <translation>Légende</translation>
    </message>
</context>
<context>
    <name>zelmar::PlotLegendItem</name>
    <message>
        <location filename="../src/PlotLegend.cpp" line="34" />
        <source>Change text...</source>
        <translation>Changer le texte...</translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="35" />
        <source>Reset text...</source>
        <translation>Rétablir le texte...</translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="36" />
        <source>Remove this curve</source>
        <translation>Retirer cette courbe</translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="37" />
        <source>Copy curve data to the clipboard</source>
        <translation>Copier les données de la courbe</translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="38" />
        <source>Curve</source>
        <translation>Courbe</translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="61" />
        <source>Name :</source>
        <translation>Nom :</translation>
    </message>
</context>
<context>
    <name>zelmar::PreferencesDialog</name>
    <message>
        <location filename="../src/PreferencesDialog.cpp" line="165" />
        <source>Keypoints opacity (%1 %)</source>
        <translation>Opacité des points clés (%1 %)</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialog.cpp" line="238" />
        <source>Read parameters...</source>
        <translation>Lecture des paramètres...</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialog.cpp" line="366" />
        <location filename="../src/PreferencesDialogSettings.cpp" line="285" />
        <source>Working directory</source>
        <translation>Répertoire de travail</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialog.cpp" line="378" />
        <source>Dictionary</source>
        <translation>Dictionnaire</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="294" />
        <location filename="../src/PreferencesDialogPanels.cpp" line="299" />
        <location filename="../src/PreferencesDialogSettings.cpp" line="413" />
        <location filename="../src/PreferencesDialogSettings.cpp" line="426" />
        <source>Zelmar</source>
        <translation>Zelmar</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="295" />
        <source>The folder "%1" is empty: choose a folder that holds the images.</source>
        <translation>Le dossier « %1 » est vide : choisissez un dossier qui contient les images.</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="300" />
        <source>Images must be one of these formats: </source>
        <translation>Les images doivent être dans l'un de ces formats : </translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="313" />
        <location filename="../src/PreferencesDialogPanels.cpp" line="322" />
        <source>Select file</source>
        <translation>Choisir un fichier</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="313" />
        <source>Videos (*.avi *.mpg)</source>
        <translation>Vidéos (*.avi *.mpg)</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="322" />
        <source>Databases (*.db)</source>
        <translation>Bases de données (*.db)</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="119" />
        <source>Reading parameters from the configuration file...</source>
        <translation>Lecture des paramètres du fichier de configuration...</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="286" />
        <source>Zelmar needs a working directory to put the database.

By default, the directory "%1" is used.

The working directory can be changed any time in the preferences menu.</source>
        <translation>Zelmar a besoin d'un répertoire de travail pour sa base de données.

Par défaut, le répertoire « %1 » est utilisé.

Le répertoire de travail peut être changé à tout moment dans les préférences.</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="406" />
        <source>Save configurations...</source>
        <translation>Enregistrer les configurations...</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="413" />
        <source>The configuration could not be saved to "%1".</source>
        <translation>La configuration n'a pas pu être enregistrée dans « %1 ».</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="418" />
        <source>Load configurations...</source>
        <translation>Charger des configurations...</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="426" />
        <source>No configuration could be read from "%1".</source>
        <translation>Aucune configuration n'a pu être lue dans « %1 ».</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="444" />
        <source>Reading GUI settings...</source>
        <translation>Lecture des réglages de l'interface...</translation>
    </message>
</context>
<context>
    <name>zelmar::StatItem</name>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="152" />
        <source>Add to figure...</source>
        <translation>Ajouter à la figure...</translation>
    </message>
</context>
<context>
    <name>zelmar::StatsToolBox</name>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="75" />
        <source>&lt;New figure&gt;</source>
        <translation>&lt;Nouvelle figure&gt;</translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="81" />
        <source>Figure </source>
        <translation>Figure </translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="86" />
        <source>Figure %1</source>
        <translation>Figure %1</translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="214" />
        <source>Global</source>
        <translation>Général</translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="252" />
        <source>Figure 0</source>
        <translation>Figure 0</translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="463" />
        <source>Add all statistics from tab "%1" to...</source>
        <translation>Ajouter toutes les statistiques de l'onglet « %1 » à...</translation>
    </message>
    <message>
        <source>Shown record</source>
        <translation>Enregistrement montré</translation>
    </message>
    <message>
        <source>Image id</source>
        <translation>Identifiant de l'image</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>zelmar::UnattendedRun</name>
    <message>
        <location filename="../src/UnattendedRun.cpp" line="96" />
        <source>"%1" cancelled: nobody can answer it</source>
        <translation>« %1 » annulé : personne ne peut y répondre</translation>
    </message>
    <message>
        <location filename="../src/UnattendedRun.cpp" line="108" />
        <source>closed</source>
        <translation>fermé</translation>
    </message>
</context>
</TS>