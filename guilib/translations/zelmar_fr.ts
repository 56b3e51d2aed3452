<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>aboutDialog</name>
    <message>
        <location filename="../src/aboutDialog.ui" line="14"/>
        <source>About Zelmar</source>
        <translation>À propos de Zelmar</translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="60"/>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:14pt; font-weight:700;&quot;&gt;Zelmar&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:14pt; font-weight:700;&quot;&gt;Zelmar&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="70"/>
        <source>Zelmar is an appearance-based loop closure detector for autonomous robot. This interface is used to control or to monitor the core process. </source>
        <translation>Zelmar est un détecteur de fermetures de boucle fondé sur l&apos;apparence, pour robots autonomes. Cette interface commande ou surveille le processus de détection. </translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="82"/>
        <source>Author :</source>
        <translation>Auteur :</translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="96"/>
        <source>Links :</source>
        <translation>Liens :</translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="103"/>
        <source>Source page</source>
        <translation>Page des sources</translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="119"/>
        <source>Home page</source>
        <translation>Page d&apos;accueil</translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="135"/>
        <source>Version :</source>
        <translation>Version :</translation>
    </message>
</context>
<context>
    <name>consoleWidget</name>
    <message>
        <location filename="../src/ConsoleWidget.cpp" line="58"/>
        <source>consoleWidget</source>
        <translation>Console</translation>
    </message>
    <message>
        <location filename="../src/ConsoleWidget.cpp" line="118"/>
        <source>Fatal error occurred</source>
        <translation>Erreur fatale</translation>
    </message>
    <message>
        <location filename="../src/ConsoleWidget.cpp" line="120"/>
        <source>Error! :
 &quot;%1&quot;
The application will now exit...</source>
        <translation>Erreur ! :
 « %1 »
L&apos;application va se fermer...</translation>
    </message>
</context>
<context>
    <name>mainWindow</name>
    <message>
        <location filename="../src/mainWindow.ui" line="14"/>
        <source>Zelmar</source>
        <translation>Zelmar</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="159"/>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="167"/>
        <source>&amp;Edit</source>
        <translation>&amp;Édition</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="184"/>
        <source>&amp;Detection</source>
        <translation>&amp;Détection</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="188"/>
        <source>Select s&amp;ource</source>
        <translation>Choisir la s&amp;ource</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="207"/>
        <source>&amp;Window</source>
        <translation>Fe&amp;nêtre</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="211"/>
        <source>Show &amp;view</source>
        <translation>Afficher la &amp;vue</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="217"/>
        <source>&amp;Figures</source>
        <translation>&amp;Figures</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="229"/>
        <source>&amp;?</source>
        <translation>&amp;?</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="264"/>
        <source>A posteriori PDF</source>
        <translation>Densité a posteriori</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="294"/>
        <source>Statistics</source>
        <translation>Statistiques</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="324"/>
        <source>Source</source>
        <translation>Source</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="331"/>
        <location filename="../src/mainWindow.ui" line="417"/>
        <location filename="../src/mainWindow.ui" line="434"/>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="341"/>
        <source>Image rate</source>
        <translation>Cadence d&apos;images</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="367"/>
        <source>Hz</source>
        <translation>Hz</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="374"/>
        <source>Time limit processing</source>
        <translation>Temps de traitement maximal</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="400"/>
        <source>s</source>
        <translation>s</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="407"/>
        <source>Elapsed time (hh:mm:ss)</source>
        <translation>Temps écoulé (hh:mm:ss)</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="427"/>
        <source>Current image id</source>
        <translation>N° de l&apos;image courante</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="444"/>
        <source>Loop closures detected</source>
        <translation>Fermetures de boucle détectées</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="461"/>
        <source>Loop closures detected 
(only reactivated ones)</source>
        <translation>Fermetures de boucle détectées 
(réactivées seulement)</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="479"/>
        <source>Loop closures rejected</source>
        <translation>Fermetures de boucle rejetées</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="552"/>
        <source>Likelihood</source>
        <translation>Vraisemblance</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="586"/>
        <source>Console</source>
        <translation>Console</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="613"/>
        <source>Export session...</source>
        <translation>Exporter la session...</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="618"/>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="626"/>
        <source>&amp;Usb device</source>
        <translation>Périphérique &amp;USB</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="634"/>
        <source>&amp;Video...</source>
        <translation>&amp;Vidéo...</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="642"/>
        <source>&amp;Images...</source>
        <translation>&amp;Images...</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="650"/>
        <source>&amp;Database...</source>
        <translation>&amp;Base de données...</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="658"/>
        <source>ROS &amp;bag...</source>
        <translation>&amp;Enregistrement ROS (bag)...</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="663"/>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="668"/>
        <source>&amp;About...</source>
        <translation>À &amp;propos...</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="673"/>
        <source>&amp;Preferences...</source>
        <translation>&amp;Préférences...</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="682"/>
        <source>&amp;Start</source>
        <translation>&amp;Démarrer</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="694"/>
        <source>&amp;Pause</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="703"/>
        <source>S&amp;top</source>
        <translation>&amp;Arrêter</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="715"/>
        <source>Pause on &amp;match</source>
        <translation>Pause sur &amp;correspondance</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="727"/>
        <source>Pause when a loop hypothesis is &amp;rejected</source>
        <translation>Pause quand une hypothèse de boucle est &amp;rejetée</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="732"/>
        <source>Save/re&amp;load the memory</source>
        <translation>Enregistrer/re&amp;charger la mémoire</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="737"/>
        <source>&amp;Apply settings to the detector</source>
        <translation>&amp;Appliquer les réglages au détecteur</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="742"/>
        <source>D&amp;ump the memory</source>
        <translation>&amp;Vider la mémoire dans un fichier</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="747"/>
        <source>Dump the p&amp;rediction matrix</source>
        <translation>Vider la matrice de p&amp;rédiction</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="752"/>
        <source>&amp;Clear the cache</source>
        <translation>E&amp;ffacer le cache</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="757"/>
        <source>&amp;Generate map...</source>
        <translation>&amp;Générer la carte...</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="762"/>
        <source>&amp;Delete memory</source>
        <translation>&amp;Supprimer la mémoire</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="767"/>
        <source>Show &amp;working directory in file browser</source>
        <translation>Montrer le répertoire de &amp;travail</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="772"/>
        <source>&amp;Save state</source>
        <translation>&amp;Enregistrer l&apos;état</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="777"/>
        <source>&amp;Load state</source>
        <translation>&amp;Charger l&apos;état</translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="785"/>
        <source>Auto screen ca&amp;pture...</source>
        <translation>&amp;Capture d&apos;écran automatique...</translation>
    </message>
</context>
<context>
    <name>preferencesDialog</name>
    <message>
        <location filename="../src/preferencesDialog.ui" line="14"/>
        <source>Preferences</source>
        <translation>Préférences</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="92"/>
        <source>0General settings (GUI)</source>
        <translation>0Réglages généraux (interface)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="108"/>
        <source>Keep images received. Used to show the loop closure image. (The cache can be cleared with the related action in the Edit menu)</source>
        <translation>Garder les images reçues, pour afficher l&apos;image de la boucle. (Le cache s&apos;efface depuis le menu Édition)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="125"/>
        <location filename="../src/preferencesDialog.ui" line="165"/>
        <location filename="../src/preferencesDialog.ui" line="205"/>
        <source>DEBUG</source>
        <translation>DÉBOGAGE</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="130"/>
        <location filename="../src/preferencesDialog.ui" line="170"/>
        <location filename="../src/preferencesDialog.ui" line="210"/>
        <source>INFO</source>
        <translation>INFO</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="135"/>
        <location filename="../src/preferencesDialog.ui" line="175"/>
        <location filename="../src/preferencesDialog.ui" line="215"/>
        <source>WARNING</source>
        <translation>AVERTISSEMENT</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="140"/>
        <location filename="../src/preferencesDialog.ui" line="180"/>
        <location filename="../src/preferencesDialog.ui" line="220"/>
        <source>ERROR</source>
        <translation>ERREUR</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="148"/>
        <source>Logger level</source>
        <translation>Niveau de journalisation</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="188"/>
        <source>Logger event sent level (fatal messages are always sent)</source>
        <translation>Niveau des messages envoyés (les messages fatals le sont toujours)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="225"/>
        <source>FATAL</source>
        <translation>FATAL</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="233"/>
        <source>Logger level on which the process will automatically pause, showing the log console. A level set under the logger event level will do nothing.</source>
        <translation>Niveau de message qui met la détection en pause et montre la console. Un niveau inférieur au niveau envoyé est sans effet.</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="253"/>
        <source>Logger print time</source>
        <translation>Horodater les messages</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="270"/>
        <source>No log</source>
        <translation>Aucun journal</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="275"/>
        <source>Console</source>
        <translation>Console</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="280"/>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="309"/>
        <source>Vertical layout used for the main window </source>
        <translation>Disposition verticale de la fenêtre principale </translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="329"/>
        <source>Flip image (as like a mirror)</source>
        <translation>Retourner l&apos;image (comme un miroir)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="349"/>
        <source>Show image when an hypothesis is rejected</source>
        <translation>Afficher l&apos;image quand une hypothèse est rejetée</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="369"/>
        <source>Show the image of the highest hypothesis</source>
        <translation>Afficher l&apos;image de la meilleure hypothèse</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="288"/>
        <source>Logger type: 
when using the file type, logs are saved in LogZelmar.txt (located in the working directory)</source>
        <translation>Type de journal : 
avec le type fichier, le journal est écrit dans LogZelmar.txt (dans le répertoire de travail)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="389"/>
        <source>Beep! on special events (finished processing the data set, an error has occurred, ...)</source>
        <translation>Bip ! lors des événements particuliers (fin du traitement des données, erreur, ...)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="412"/>
        <source>Keypoints opacity</source>
        <translation>Opacité des points clés</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="483"/>
        <source>Save/load configurations</source>
        <translation>Enregistrer/charger les configurations</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="489"/>
        <source>Save all configurations to ...</source>
        <translation>Enregistrer toutes les configurations sous...</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="496"/>
        <source>Load all configurations from ...</source>
        <translation>Charger toutes les configurations depuis...</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="523"/>
        <source>0Source</source>
        <translation>0Source</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="533"/>
        <source>Usb device (Webcam)</source>
        <translation>Périphérique USB (webcam)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="538"/>
        <source>Images (ex. 1.jpg, 2.jpg...)</source>
        <translation>Images (ex. 1.jpg, 2.jpg...)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="543"/>
        <source>Video file (AVI)</source>
        <translation>Fichier vidéo (AVI)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="548"/>
        <source>Database</source>
        <translation>Base de données</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="553"/>
        <location filename="../src/preferencesDialog.ui" line="974"/>
        <source>ROS bag</source>
        <translation>Enregistrement ROS (bag)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="561"/>
        <source>Source type</source>
        <translation>Type de source</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="590"/>
        <source>Image rate (img/s)</source>
        <translation>Cadence d&apos;images (img/s)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="610"/>
        <source>Auto restart</source>
        <translation>Redémarrage automatique</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="636"/>
        <source>Image width (set to 0 to use the default size of the source)</source>
        <translation>Largeur de l&apos;image (0 pour la taille de la source)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="662"/>
        <source>Image height (set to 0 to use the default size of the source)</source>
        <translation>Hauteur de l&apos;image (0 pour la taille de la source)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="691"/>
        <location filename="../src/preferencesDialog.ui" line="710"/>
        <source>Usb device</source>
        <translation>Périphérique USB</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="752"/>
        <source>Images dataset</source>
        <translation>Jeu d&apos;images</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="768"/>
        <location filename="../src/preferencesDialog.ui" line="863"/>
        <location filename="../src/preferencesDialog.ui" line="918"/>
        <location filename="../src/preferencesDialog.ui" line="990"/>
        <location filename="../src/preferencesDialog.ui" line="1232"/>
        <location filename="../src/preferencesDialog.ui" line="3184"/>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="788"/>
        <source>Start position (default 1, 0=start from the last)</source>
        <translation>Position de départ (1 par défaut, 0 = depuis la dernière)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="805"/>
        <source>Refresh the directory files list after each image loaded</source>
        <translation>Relire la liste des fichiers après chaque image</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="847"/>
        <source>Video (AVI)</source>
        <translation>Vidéo (AVI)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="902"/>
        <source>Database (Sqlite3)</source>
        <translation>Base de données (Sqlite3)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="932"/>
        <source>Ignore children signatures</source>
        <translation>Ignorer les signatures enfants</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1007"/>
        <source>Image topic</source>
        <translation>Sujet (topic) des images</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1057"/>
        <source>0Zelmar settings</source>
        <translation>0Réglages de Zelmar</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1073"/>
        <source>Publish statistics</source>
        <translation>Publier les statistiques</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1102"/>
        <source>Max time allowed (sec)</source>
        <translation>Temps maximal permis (s)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1125"/>
        <source>Images buffer size (0 means inf)</source>
        <translation>Taille du tampon d&apos;images (0 = infini)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1148"/>
        <source>Minimum size of the working memory to create loop closure hypotheses</source>
        <translation>Taille minimale de la mémoire de travail pour créer des hypothèses de boucle</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1177"/>
        <source>Loop closure threshold</source>
        <translation>Seuil de fermeture de boucle</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1206"/>
        <source>The loop closure hypothesis must be over LoopRatio x lastHypothesisValue</source>
        <translation>L&apos;hypothèse de fermeture de boucle doit dépasser LoopRatio x lastHypothesisValue (sa valeur à l&apos;image précédente)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1209"/>
        <source>Loop closure ratio: how much of its value at the previous image a hypothesis must keep</source>
        <translation>Rapport de fermeture de boucle : part de sa valeur à l&apos;image précédente qu&apos;une hypothèse doit garder</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1239"/>
        <source>Working directory (where the database is saved/loaded)</source>
        <translation>Répertoire de travail (où la base de données est enregistrée)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1262"/>
        <source>Maximum locations retrieved at the same time from LTM to WM.</source>
        <translation>Nombre maximal de lieux rappelés en même temps de la mémoire à long terme vers la mémoire de travail.</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1282"/>
        <source>Select next actions using directly the more recent neighbor of the current node, otherwise, highest hypothesis is used</source>
        <translation>Choisir les actions suivantes d&apos;après le voisin le plus récent du nœud courant ; sinon, l&apos;hypothèse la plus forte est utilisée</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1302"/>
        <source>Actions sent also on rejected hypotheses</source>
        <translation>Actions envoyées aussi pour les hypothèses rejetées</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1331"/>
        <source>Actions are not sent when the loop closure hypothesis is under the confidence threshold</source>
        <translation>Les actions ne sont pas envoyées quand l&apos;hypothèse de fermeture de boucle est sous le seuil de confiance</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1361"/>
        <source>1Bayes filter</source>
        <translation>1Filtre bayésien</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1367"/>
        <source>Prediction probabilities for each loop closure event:
We can edit how will like the prediction used in the Bayes filter when there is a loop closure hypothesis. The values of the sliders are in %. LC is the loop closure event. +- values are the probabilities to be at one of the neighbours of the LC after a loop closure on LC. VP (virtual place) is the probability to be in a new place since a loop closure was found on the last iteration.</source>
        <translation>Probabilités de prédiction pour chaque événement de fermeture de boucle :
Vous pouvez régler la prédiction du filtre de Bayes quand il y a une hypothèse de fermeture de boucle. Les curseurs sont en %. LC est l&apos;événement de fermeture de boucle. Les valeurs +- sont les probabilités d&apos;être à l&apos;un des voisins de LC après une fermeture de boucle sur LC. VP (lieu virtuel) est la probabilité d&apos;être dans un nouveau lieu alors qu&apos;une fermeture de boucle a été trouvée à l&apos;itération précédente.</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1388"/>
        <source>VP</source>
        <translation>VP</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1409"/>
        <location filename="../src/preferencesDialog.ui" line="1466"/>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1445"/>
        <source>LC</source>
        <translation>LC</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1502"/>
        <source>Neighbors</source>
        <translation>Voisins</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1519"/>
        <source>Prediction</source>
        <translation>Prédiction</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1542"/>
        <source>Sum</source>
        <translation>Somme</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1556"/>
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1575"/>
        <source>Prediction probability for the no loop closure event:
The VP here is the probability to be in a new place since no loop closure was found on the last iteration.</source>
        <translation>Probabilité de prédiction pour l&apos;absence de fermeture de boucle :
Ici, VP est la probabilité d&apos;être dans un nouveau lieu alors qu&apos;aucune fermeture de boucle n&apos;a été trouvée à l&apos;itération précédente.</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1588"/>
        <source>Virtual place prior</source>
        <translation>A priori du lieu virtuel</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1616"/>
        <source>(NOTE) If you want to use the virtual place (VP) probability, the option &quot;Common signature used&quot; in the Memory panel must be set to true (this will update the common signature representing the virtual place)</source>
        <translation>(NOTE) Pour utiliser la probabilité du lieu virtuel (VP), l&apos;option « Signature commune utilisée » du panneau Mémoire doit être cochée (elle met à jour la signature commune qui représente le lieu virtuel)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1646"/>
        <source>1Memory strategy</source>
        <translation>1Stratégie de mémoire</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1677"/>
        <source>Retrieval threshold</source>
        <translation>Seuil de rappel</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1697"/>
        <source>Retrieved words are compared to the last words added in the dictionary (which are not yet indexed, may be add a time overhead for a minor likelihood improvement)</source>
        <translation>Les mots rappelés sont comparés aux derniers mots ajoutés au dictionnaire (pas encore indexés ; peut coûter du temps pour une faible amélioration de la vraisemblance)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1720"/>
        <source>Short-time memory size</source>
        <translation>Taille de la mémoire à court terme</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1740"/>
        <source>Incremental Memory</source>
        <translation>Mémoire incrémentale</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1760"/>
        <source>Common signature used (virtual place)</source>
        <translation>Signature commune utilisée (lieu virtuel)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1789"/>
        <source>(iterations) Delay required to transfer a signature to the database</source>
        <translation>(itérations) Délai avant de transférer une signature vers la base de données</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1809"/>
        <source>Clean the neighborhood of the retrieved id</source>
        <translation>Nettoyer le voisinage du lieu rappelé</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1844"/>
        <source>Ratio of locations after the last loop closure in WM that cannot be transferred</source>
        <translation>Part des lieux de la mémoire de travail, après la dernière fermeture de boucle, qui ne peuvent pas être transférés</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1874"/>
        <source>2Database</source>
        <translation>2Base de données</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1890"/>
        <source>Keep raw data (images) </source>
        <translation>Garder les données brutes (images) </translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1910"/>
        <source>Database auto cleaning : don&apos;t save signature with a loop closure (only keeping the newest one).</source>
        <translation>Nettoyage automatique de la base : ne pas enregistrer une signature ayant une fermeture de boucle (seule la plus récente est gardée).</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1933"/>
        <source>Minimum signatures needed in the trash to save them. The trash thread will save in a chunk instead of small database queries.</source>
        <translation>Nombre minimal de signatures dans la corbeille avant de les enregistrer. Le fil de la corbeille les enregistre en un bloc plutôt qu&apos;en petites requêtes.</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1959"/>
        <source>(KeypointMemory) Minimum visual words needed in the trash to save them. The trash thread will save in a chunk instead of small database queries.</source>
        <translation>(Mémoire des points clés) Nombre minimal de mots visuels dans la corbeille avant de les enregistrer. Le fil de la corbeille les enregistre en un bloc plutôt qu&apos;en petites requêtes.</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1979"/>
        <source>Using database in the memory instead of a file on the hard disk (this greatly improve database access performance but it requires more RAM memory)</source>
        <translation>Base de données en mémoire plutôt que dans un fichier sur le disque (accès bien plus rapides, mais plus de mémoire vive)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2005"/>
        <source>Sqlite3 cache size,
see Sqlite3 doc &apos;PRAGMA cache_size&apos;</source>
        <translation>Taille du cache SQLite3,
voir la documentation de SQLite3, « PRAGMA cache_size »</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2020"/>
        <source>DELETE</source>
        <translation>DELETE</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2025"/>
        <source>TRUNCATE</source>
        <translation>TRUNCATE</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2030"/>
        <source>PERSIST</source>
        <translation>PERSIST</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2035"/>
        <source>MEMORY</source>
        <translation>MEMORY</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2040"/>
        <source>OFF</source>
        <translation>OFF</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2048"/>
        <source>Sqlite3 journal mode,
see Sqlite3 doc &apos;PRAGMA journal_mode&apos;</source>
        <translation>Mode de journal SQLite3,
voir la documentation de SQLite3, « PRAGMA journal_mode »</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2059"/>
        <source> ms</source>
        <translation> ms</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2078"/>
        <source>How long a lock held by another program (a backup, a viewer) is waited for before a write is tried again later</source>
        <translation>Temps d&apos;attente d&apos;un verrou tenu par un autre programme (une sauvegarde, un visualiseur) avant qu&apos;une écriture soit retentée plus tard</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2092"/>
        <source>JPEG</source>
        <translation>JPEG</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2097"/>
        <source>PNG</source>
        <translation>PNG</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2105"/>
        <source>Format of the raw images kept in the database: JPEG (compact) or PNG (lossless, several times larger)</source>
        <translation>Format des images brutes gardées dans la base : JPEG (compact) ou PNG (sans perte, plusieurs fois plus grand)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2135"/>
        <source>2Rehearsal</source>
        <translation>2Répétition</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2160"/>
        <source>Similarity threshold (set to 1 to disable rehearsal)</source>
        <translation>Seuil de similarité (1 désactive la répétition)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2180"/>
        <source>Only compare to the last signature in STM, otherwise all signatures in STM are compared.</source>
        <translation>Comparer seulement à la dernière signature de la mémoire à court terme ; sinon toutes ses signatures sont comparées.</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2210"/>
        <source>1Signature</source>
        <translation>1Signature</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2229"/>
        <source>Words per image target</source>
        <translation>Nombre de mots visé par image</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2235"/>
        <source>0 means that the response (hessian) threshold 
used for the detector will not be adapted. 
Otherwise, the threshold is modified to 
generate the number of words requested.</source>
        <translation>0 : le seuil de réponse (hessien) 
du détecteur n&apos;est pas adapté. 
Sinon, le seuil est modifié pour 
produire le nombre de mots demandé.</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2264"/>
        <source>A signature is bad when it has less than Ratio x AverageWordsPerImage words</source>
        <translation>Une signature est mauvaise quand elle a moins de Ratio x AverageWordsPerImage mots (le nombre moyen de mots par image)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2267"/>
        <source>Bad signature ratio: images with too few words compared with the average</source>
        <translation>Rapport de mauvaise signature : images ayant trop peu de mots par rapport à la moyenne</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3161"/>
        <source>Maximum number of leaves checked (when using kd-trees)</source>
        <translation>Nombre maximal de feuilles examinées (avec les arbres k-d)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2287"/>
        <source>Use adaptive response threshold</source>
        <translation>Seuil de réponse adaptatif</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2301"/>
        <location filename="../src/preferencesDialog.ui" line="2333"/>
        <source>SURF</source>
        <translation>SURF</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2306"/>
        <source>Star</source>
        <translation>Star</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2311"/>
        <location filename="../src/preferencesDialog.ui" line="2348"/>
        <source>SIFT</source>
        <translation>SIFT</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2319"/>
        <source>Keypoint detector</source>
        <translation>Détecteur de points clés</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2338"/>
        <source>Color+SURF</source>
        <translation>Couleur+SURF</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2343"/>
        <source>Laplacian+SURF</source>
        <translation>Laplacien+SURF</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2353"/>
        <source>Hue+SURF</source>
        <translation>Teinte+SURF</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2361"/>
        <source>Keypoint descriptor</source>
        <translation>Descripteur de points clés</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2381"/>
        <source>Use the tf-idf method to compute the likelihood</source>
        <translation>Calculer la vraisemblance par la méthode tf-idf</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2401"/>
        <source>If the dictionary update and signature creation were parallelized</source>
        <translation>Mettre à jour le dictionnaire et créer la signature en parallèle</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2427"/>
        <source>ROI ratios [left, right, top, bottom]</source>
        <translation>Rapports de la région d&apos;intérêt [gauche, droite, haut, bas]</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2447"/>
        <source>If tf-idf weighting is normalized by the words count ratio between compared signatures</source>
        <translation>Normaliser la pondération tf-idf par le rapport des nombres de mots des signatures comparées</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2467"/>
        <source>If using only sensors state (without actuators) for the sensorimotor state nearest neighbor computation</source>
        <translation>N&apos;utiliser que l&apos;état des capteurs (sans les actionneurs) pour le plus proche voisin de l&apos;état sensorimoteur</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2480"/>
        <location filename="../src/preferencesDialog.ui" line="2500"/>
        <location filename="../src/preferencesDialog.ui" line="2520"/>
        <location filename="../src/preferencesDialog.ui" line="2540"/>
        <source> %</source>
        <translation> %</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2487"/>
        <source>Left ROI ratio (0 = no change)</source>
        <translation>Rapport gauche de la région d&apos;intérêt (0 = inchangé)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2507"/>
        <source>Right ROI ratio (0 = no change)</source>
        <translation>Rapport droit de la région d&apos;intérêt (0 = inchangé)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2527"/>
        <source>Top ROI ratio (0 = no change)</source>
        <translation>Rapport haut de la région d&apos;intérêt (0 = inchangé)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2547"/>
        <source>Bottom ROI ratio (0 = no change)</source>
        <translation>Rapport bas de la région d&apos;intérêt (0 = inchangé)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2577"/>
        <source>2SURF detector</source>
        <translation>2Détecteur SURF</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2602"/>
        <source>Hessian threshold</source>
        <translation>Seuil du hessien</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2625"/>
        <source>Octaves</source>
        <translation>Octaves</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2648"/>
        <source>Octave layers</source>
        <translation>Couches par octave</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2668"/>
        <source>GPU version (as well for descriptor) - OpenCV must be compiled with CUDA from NVidia, otherwise, the application may crash if set.</source>
        <translation>Version GPU (aussi pour le descripteur) : OpenCV doit être compilé avec CUDA de NVidia, sinon l&apos;application peut s&apos;arrêter brutalement.</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2688"/>
        <source>U-SURF used (only with GPU version)</source>
        <translation>U-SURF utilisé (seulement avec la version GPU)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2718"/>
        <source>2Star detector</source>
        <translation>2Détecteur Star</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2737"/>
        <source>Maximum size</source>
        <translation>Taille maximale</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2760"/>
        <source>Response threshold</source>
        <translation>Seuil de réponse</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2783"/>
        <source>Line threshold projected</source>
        <translation>Seuil de ligne projeté</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2806"/>
        <source>Line threshold binarized</source>
        <translation>Seuil de ligne binarisé</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2829"/>
        <source>Suppress Nonmax size</source>
        <translation>Taille de suppression des non-maxima</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2859"/>
        <source>2SIFT detector</source>
        <translation>2Détecteur SIFT</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2884"/>
        <source>Threshold</source>
        <translation>Seuil</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2913"/>
        <source>Edge threshold</source>
        <translation>Seuil de bord</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2943"/>
        <source>2SURF descriptor</source>
        <translation>2Descripteur SURF</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2959"/>
        <source>Descriptor extended (true=128, false=64)</source>
        <translation>Descripteur étendu (coché = 128, sinon 64)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2989"/>
        <source>2Dictionary</source>
        <translation>2Dictionnaire</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2999"/>
        <source>Naive</source>
        <translation>Naïf</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3004"/>
        <source>KdTree OpenCV</source>
        <translation>Arbre k-d OpenCV</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3009"/>
        <source>KdForest FLANN</source>
        <translation>Forêt k-d FLANN</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3017"/>
        <source>Nearest neighbor strategy</source>
        <translation>Stratégie du plus proche voisin</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3037"/>
        <source>Use an incremental dictionary</source>
        <translation>Dictionnaire incrémental</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3066"/>
        <source>Minimum distance (for the nearest neighbor)
Lower the distance -&gt; higher the precision</source>
        <translation>Distance minimale (pour le plus proche voisin)
Plus la distance est faible, plus la précision est grande</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3087"/>
        <source>Use nearest neighbor distance ratio approach (NNDR)</source>
        <translation>Utiliser le rapport des distances aux plus proches voisins (NNDR)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3116"/>
        <source>NNDR ratio
(A matching pair is accepted, if its distance is closer than X times the distance of the second nearest neighbor)
Lower the ratio -&gt; higher the precision</source>
        <translation>Rapport NNDR
(une paire est acceptée si sa distance est inférieure à X fois la distance au deuxième plus proche voisin)
Plus le rapport est faible, plus la précision est grande</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3138"/>
        <source>Use a minimum distance for the nearest neighbor</source>
        <translation>Utiliser une distance minimale pour le plus proche voisin</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3191"/>
        <source>Path to a pre-computed dictionary (when &quot;Use an incremental dictionary&quot; is not set)</source>
        <translation>Chemin d&apos;un dictionnaire précalculé (quand « Utiliser un dictionnaire incrémental » n&apos;est pas coché)</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3221"/>
        <source>1Hypotheses verification strategies</source>
        <translation>1Vérification des hypothèses</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3231"/>
        <source>No verification</source>
        <translation>Aucune vérification</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3236"/>
        <source>Similarity</source>
        <translation>Similarité</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3241"/>
        <source>Epipolar constraints</source>
        <translation>Contraintes épipolaires</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3249"/>
        <source>Hypotheses verification</source>
        <translation>Vérification des hypothèses</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3279"/>
        <source>2Similarity verification</source>
        <translation>2Vérification par similarité</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3304"/>
        <source>Minimum similarity to accept an hypothesis</source>
        <translation>Similarité minimale pour accepter une hypothèse</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3334"/>
        <source>2Epipolar constraints</source>
        <translation>2Contraintes épipolaires</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3353"/>
        <source>Minimum match count to accept a loop closure</source>
        <translation>Nombre minimal de correspondances pour accepter une boucle</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3382"/>
        <source>Fundamental Matrix : Distance (pixels) for inliers</source>
        <translation>Matrice fondamentale : distance (pixels) des points conformes</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3411"/>
        <source>Fundamental Matrix : Ransac performance</source>
        <translation>Matrice fondamentale : confiance de RANSAC</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="422"/>
        <source> MB</source>
        <translation> Mo</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="441"/>
        <source>Memory for the images kept. The oldest leave first; they are read back from the memory database when a view needs them.</source>
        <translation>Mémoire des images gardées. Les plus anciennes partent d&apos;abord ; elles sont relues dans la base de données de la mémoire quand une vue en a besoin.</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="452"/>
        <source>System</source>
        <translation>Système</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="457"/>
        <source>Light</source>
        <translation>Clair</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="462"/>
        <source>Dark</source>
        <translation>Sombre</translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="470"/>
        <source>Theme of the windows: the system&apos;s, light or dark.</source>
        <translation>Thème des fenêtres : celui du système, clair ou sombre.</translation>
    </message>
</context>
<context>
    <name>zelmar</name>
    <message>
        <location filename="../src/SettingsFileCheck.cpp" line="23"/>
        <source>no file name was given</source>
        <translation>aucun nom de fichier n&apos;a été donné</translation>
    </message>
    <message>
        <location filename="../src/SettingsFileCheck.cpp" line="28"/>
        <source>it cannot be examined (%1)</source>
        <translation>il ne peut pas être examiné (%1)</translation>
    </message>
    <message>
        <location filename="../src/SettingsFileCheck.cpp" line="33"/>
        <source>it is a link to a file that does not exist</source>
        <translation>c&apos;est un lien vers un fichier qui n&apos;existe pas</translation>
    </message>
    <message>
        <location filename="../src/SettingsFileCheck.cpp" line="35"/>
        <source>it is a folder</source>
        <translation>c&apos;est un dossier</translation>
    </message>
    <message>
        <location filename="../src/SettingsFileCheck.cpp" line="37"/>
        <source>it is not a regular file (a pipe, a device or a socket)</source>
        <translation>ce n&apos;est pas un fichier ordinaire (tube, périphérique ou socket)</translation>
    </message>
    <message>
        <location filename="../src/SettingsFileCheck.cpp" line="39"/>
        <location filename="../src/SettingsFileCheck.cpp" line="46"/>
        <source>it cannot be read</source>
        <translation>il ne peut pas être lu</translation>
    </message>
    <message>
        <location filename="../src/SettingsFileCheck.cpp" line="50"/>
        <source>it is not a settings file (its content is not of the INI format)</source>
        <translation>ce n&apos;est pas un fichier de réglages (son contenu n&apos;est pas au format INI)</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="18"/>
        <source>Runs, controls and monitors the Zelmar loop closure detector.</source>
        <translation>Lance, commande et surveille le détecteur de fermetures de boucle Zelmar.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="19"/>
        <source>Shows this help.</source>
        <translation>Affiche cette aide.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="21"/>
        <source>Shows the version.</source>
        <translation>Affiche la version.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="23"/>
        <source>Only displays what a core publishes (monitoring mode).</source>
        <translation>N&apos;affiche que ce que publie un cœur (mode surveillance).</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="24"/>
        <source>Uses FILE as the settings file.</source>
        <translation>Utilise FILE comme fichier de réglages.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="27"/>
        <source>Uses DIR as the working directory.</source>
        <translation>Utilise DIR comme répertoire de travail.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="29"/>
        <source>Selects the images of DIR as the source.</source>
        <translation>Prend les images de DIR comme source.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="30"/>
        <source>Starts the detection at once.</source>
        <translation>Démarre la détection tout de suite.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="32"/>
        <source>Quits when the source has no more images.</source>
        <translation>Quitte quand la source n&apos;a plus d&apos;images.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="34"/>
        <source>Runs the detector on the demonstration sequence (generated in the working directory when absent) and prints a summary.</source>
        <translation>Lance le détecteur sur la séquence de démonstration (créée dans le répertoire de travail si elle manque) et affiche un résumé.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="37"/>
        <source>Without a display, also saves a capture of the window for every image (in the working directory).</source>
        <translation>Sans écran, enregistre aussi une capture de la fenêtre pour chaque image (dans le répertoire de travail).</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="40"/>
        <source>Runs the detector on a route through real photographs (generated in the working directory when absent) and prints a summary.</source>
        <translation>Lance le détecteur sur un parcours de vraies photographies (créé dans le répertoire de travail s&apos;il manque) et affiche un résumé.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="45"/>
        <source>Sets the detector parameter KEY to VALUE in the settings file before the run, as --param Zelmar/LoopThr=0.15 (numbers with a decimal point, whatever the language); may be repeated.</source>
        <translation>Règle le paramètre KEY du détecteur à VALUE dans le fichier de réglages avant l&apos;exécution, par exemple --param Zelmar/LoopThr=0.15 (nombres avec un point décimal, quelle que soit la langue) ; peut être répété.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="70"/>
        <source>Unexpected argument: %1

%2</source>
        <translation>Argument inattendu : %1

%2</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="80"/>
        <source>The name given to --%1 is not valid in this system&apos;s file-name encoding: rename the file or folder.</source>
        <translation>Le nom donné à --%1 n&apos;est pas valide dans le codage des noms de fichiers de ce système : renommez le fichier ou le dossier.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="93"/>
        <source>--param: %1.</source>
        <translation>--param : %1.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="98"/>
        <source>--param: the working directory is chosen with --working-dir.</source>
        <translation>--param : le répertoire de travail se choisit avec --working-dir.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="117"/>
        <source>--monitor cannot be combined with --start, --images or --demo.</source>
        <translation>--monitor ne peut pas être combiné avec --start, --images ou --demo.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="122"/>
        <source>--demo chooses its own images: drop --images.</source>
        <translation>--demo choisit ses propres images : retirez --images.</translation>
    </message>
    <message>
        <location filename="../../app/HostOptions.cpp" line="127"/>
        <source>The images directory &quot;%1&quot; does not exist.</source>
        <translation>Le répertoire d&apos;images « %1 » n&apos;existe pas.</translation>
    </message>
    <message>
        <location filename="../../app/main.cpp" line="81"/>
        <source>Settings file</source>
        <translation>Fichier de réglages</translation>
    </message>
    <message>
        <location filename="../../app/main.cpp" line="82"/>
        <source>%1.

Start from the default settings? The file stays as it is, and the settings of this run are not kept.</source>
        <translation>%1.

Partir des réglages par défaut ? Le fichier reste tel quel et les réglages de cette exécution ne sont pas gardés.</translation>
    </message>
    <message>
        <location filename="../../app/main.cpp" line="184"/>
        <source>The run did not stop at the end of the images.</source>
        <translation>L&apos;exécution ne s&apos;est pas arrêtée à la fin des images.</translation>
    </message>
</context>
<context>
    <name>zelmar::AboutDialog</name>
    <message>
        <location filename="../src/AboutDialog.cpp" line="33"/>
        <source>Licence</source>
        <translation>Licence</translation>
    </message>
</context>
<context>
    <name>zelmar::DetailedProgressDialog</name>
    <message>
        <location filename="../src/DetailedProgressDialog.cpp" line="17"/>
        <source>Close when done.</source>
        <translation>Fermer à la fin.</translation>
    </message>
    <message>
        <location filename="../src/DetailedProgressDialog.cpp" line="18"/>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <location filename="../src/DetailedProgressDialog.cpp" line="18"/>
        <source>Finished!</source>
        <translation>Terminé !</translation>
    </message>
</context>
<context>
    <name>zelmar::ImageView</name>
    <message>
        <location filename="../src/ImageView.cpp" line="103"/>
        <source>the picture is empty</source>
        <translation>l&apos;image est vide</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="61"/>
        <source>the page size is not supported</source>
        <translation>la taille de page n&apos;est pas prise en charge</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="50"/>
        <source>the file cannot be written</source>
        <translation>le fichier ne peut pas être écrit</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="111"/>
        <source>it is not a regular file</source>
        <translation>ce n&apos;est pas un fichier ordinaire</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="118"/>
        <source>the format &quot;%1&quot; is not one of png, jpg, xpm, pdf and svg</source>
        <translation>le format « %1 » n&apos;est pas l&apos;un de png, jpg, xpm, pdf et svg</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="148"/>
        <source>Show image</source>
        <translation>Afficher l&apos;image</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="149"/>
        <source>Show features</source>
        <translation>Afficher les points clés</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="150"/>
        <source>Save picture...</source>
        <translation>Enregistrer l&apos;image...</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="255"/>
        <source>Save figure to ...</source>
        <translation>Enregistrer la figure sous...</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="263"/>
        <source>Zelmar</source>
        <translation>Zelmar</translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="263"/>
        <source>Cannot save the picture to &quot;%1&quot;: %2.</source>
        <translation>Impossible d&apos;enregistrer l&apos;image « %1 » : %2.</translation>
    </message>
</context>
<context>
    <name>zelmar::MainWindow</name>
    <message>
        <location filename="../src/MainWindow.cpp" line="95"/>
        <source>Loading...</source>
        <translation>Chargement...</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="98"/>
        <location filename="../src/MainWindow.cpp" line="99"/>
        <location filename="../src/MainWindowLayout.cpp" line="121"/>
        <location filename="../src/MainWindowLayout.cpp" line="156"/>
        <location filename="../src/MainWindowRun.cpp" line="252"/>
        <location filename="../src/MainWindowRun.cpp" line="319"/>
        <location filename="../src/MainWindowRun.cpp" line="323"/>
        <location filename="../src/MainWindowSources.cpp" line="130"/>
        <location filename="../src/MainWindowSources.cpp" line="138"/>
        <location filename="../src/MainWindowSources.cpp" line="152"/>
        <source>Zelmar</source>
        <translation>Zelmar</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="186"/>
        <source>Posterior</source>
        <translation>A posteriori</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="191"/>
        <source>Loop closure thr</source>
        <translation>Seuil de boucle</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="193"/>
        <source>Retrieval thr</source>
        <translation>Seuil de rappel</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="218"/>
        <source>Likelihood</source>
        <translation>Vraisemblance</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="121"/>
        <source>Initialization</source>
        <translation>Initialisation</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="238"/>
        <source>Control toolbar</source>
        <translation>Barre de commande</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="240"/>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="330"/>
        <source>&amp;Recent sources</source>
        <translation>Sources &amp;récentes</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="371"/>
        <location filename="../src/MainWindow.cpp" line="395"/>
        <location filename="../src/MainWindow.cpp" line="427"/>
        <location filename="../src/MainWindow.cpp" line="443"/>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="407"/>
        <location filename="../src/MainWindow.cpp" line="429"/>
        <source>Detecting...</source>
        <translation>Détection...</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="416"/>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="418"/>
        <source>Paused...</source>
        <translation>En pause...</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="454"/>
        <source>Monitoring...</source>
        <translation>Surveillance...</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="503"/>
        <source>Paused: loop closure accepted between images %1 and %2 (Pause on match).</source>
        <translation>En pause : fermeture de boucle acceptée entre les images %1 et %2 (pause sur correspondance).</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="506"/>
        <source>Paused: loop hypothesis %1 rejected for image %2.</source>
        <translation>En pause : hypothèse de boucle %1 rejetée pour l&apos;image %2.</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="534"/>
        <source>Paused: a message was logged, see the console.</source>
        <translation>En pause : un message a été journalisé, voir la console.</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="560"/>
        <source>The detector cannot start: %1</source>
        <translation>Le détecteur ne peut pas démarrer : %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="561"/>
        <source>[ERROR] </source>
        <translation>[ERREUR] </translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="298"/>
        <location filename="../src/MainWindowDisplay.cpp" line="363"/>
        <source>Match ID = %1</source>
        <translation>Correspondance = %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="303"/>
        <source>New ID = %1</source>
        <translation>Nouvelle image = %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="368"/>
        <source>Loop hypothesis (%1) rejected!</source>
        <translation>Hypothèse de boucle (%1) rejetée !</translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="369"/>
        <source>Rejected hypothesis</source>
        <translation>Hypothèse rejetée</translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="375"/>
        <source>Highest hypothesis (%1)</source>
        <translation>Meilleure hypothèse (%1)</translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="332"/>
        <source>[Retrieved!] </source>
        <translation>[Rappelée !] </translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="98"/>
        <source>Screen captured &quot;%1&quot;</source>
        <translation>Écran capturé « %1 »</translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="108"/>
        <source>Select format</source>
        <translation>Choisir le format</translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="108"/>
        <source>Format:</source>
        <translation>Format :</translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="122"/>
        <source>There is no figure shown.</source>
        <translation>Aucune figure n&apos;est affichée.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="123"/>
        <source>Do you want to save anyway ? (this will erase the previous saved configuration)</source>
        <translation>Enregistrer quand même ? (la configuration enregistrée précédemment sera effacée)</translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="148"/>
        <source>Loading failed</source>
        <translation>Échec du chargement</translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="148"/>
        <source>Corrupted figures setup...</source>
        <translation>Configuration des figures corrompue...</translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="157"/>
        <source>The working directory &quot;%1&quot; cannot be opened in the file browser.</source>
        <translation>Le répertoire de travail « %1 » ne peut pas être ouvert dans le gestionnaire de fichiers.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="67"/>
        <source>Save File</source>
        <translation>Enregistrer le fichier</translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="67"/>
        <source>Graphiz file (*.dot)</source>
        <translation>Fichier Graphviz (*.dot)</translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="80"/>
        <source>The remote database file &quot;%1&quot; and log files will be deleted. Are you sure you want to continue? (This cannot be reverted)</source>
        <translation>La base de données distante « %1 » et les journaux seront supprimés. Continuer ? (Impossible à annuler)</translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="84"/>
        <source>The database file &quot;%1&quot; (%2 MB) and log files will be deleted. Are you sure you want to continue? (This cannot be reverted)</source>
        <translation>La base de données « %1 » (%2 Mo) et les journaux seront supprimés. Continuer ? (Impossible à annuler)</translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="90"/>
        <source>Deleting memory...</source>
        <translation>Suppression de la mémoire...</translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="115"/>
        <source>Delete memory (%1 MB)</source>
        <translation>Supprimer la mémoire (%1 Mo)</translation>
    </message>
    <message>
        <location filename="../src/MainWindowPreferences.cpp" line="140"/>
        <source>The remote working directory can&apos;t be changed while the interface is in monitoring mode.</source>
        <translation>Le répertoire de travail distant ne peut pas être changé en mode surveillance.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowPreferences.cpp" line="142"/>
        <source>The working directory can&apos;t be changed while the detector is running. This will be applied when the detector will stop.</source>
        <translation>Le répertoire de travail ne peut pas être changé pendant la détection. Le changement sera appliqué à l&apos;arrêt du détecteur.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowPreferences.cpp" line="144"/>
        <source>Working memory changed</source>
        <translation>Mémoire de travail modifiée</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="54"/>
        <source>USB device %1</source>
        <translation>Périphérique USB %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="66"/>
        <source>precision %1, recall %2</source>
        <translation>précision %1, rappel %2</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="71"/>
        <source>Run finished: %1 images, %2 loop closures accepted, %3 rejected</source>
        <translation>Fin de la séquence : %1 images, %2 fermetures de boucle acceptées, %3 rejetées</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="77"/>
        <source>, in %1.</source>
        <translation>, en %1.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="119"/>
        <source>Run finished in %1</source>
        <translation>Séquence terminée en %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="120"/>
        <source>%1 images, %2 loop closures accepted, %3 rejected</source>
        <translation>%1 images, %2 fermetures de boucle acceptées, %3 rejetées</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="141"/>
        <source>To begin, choose a source in Detection &gt; Select source, then press Start (%1).</source>
        <translation>Pour commencer, choisissez une source dans Détection &gt; Choisir la source, puis appuyez sur Démarrer (%1).</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="163"/>
        <source>bag %1, topic %2</source>
        <translation>bag %1, topic %2</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="170"/>
        <source>No source chosen</source>
        <translation>Aucune source choisie</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="170"/>
        <source>Source: %1</source>
        <translation>Source : %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="189"/>
        <source>image %1 of %2</source>
        <translation>image %1 sur %2</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="191"/>
        <source>image %1</source>
        <translation>image %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="252"/>
        <source>The source &quot;%1&quot; no longer exists.</source>
        <translation>La source « %1 » n&apos;existe plus.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="319"/>
        <source>The user guide is not installed.</source>
        <translation>Le guide de l&apos;utilisateur n&apos;est pas installé.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="324"/>
        <source>No program could open the user guide &quot;%1&quot;.</source>
        <translation>Aucun programme n&apos;a pu ouvrir le guide « %1 ».</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSources.cpp" line="130"/>
        <source>A camera is running, stop it first.</source>
        <translation>Une caméra fonctionne déjà, arrêtez-la d&apos;abord.</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSources.cpp" line="138"/>
        <source>Source type is not supported...</source>
        <translation>Ce type de source n&apos;est pas pris en charge...</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSources.cpp" line="149"/>
        <source>Camera initialization failed...</source>
        <translation>L&apos;initialisation de la caméra a échoué...</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSources.cpp" line="188"/>
        <source>Stopping process...</source>
        <translation>Arrêt du traitement...</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSources.cpp" line="188"/>
        <source>Are you sure you want to stop the process?</source>
        <translation>Voulez-vous vraiment arrêter le traitement ?</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSession.cpp" line="66"/>
        <source>Precision-recall</source>
        <translation>Précision-rappel</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSession.cpp" line="158"/>
        <source>Export session to ...</source>
        <translation>Exporter la session vers ...</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSession.cpp" line="169"/>
        <source>Session exported to &quot;%1&quot;</source>
        <translation>Session exportée vers « %1 »</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSession.cpp" line="171"/>
        <source>Export session</source>
        <translation>Exporter la session</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSession.cpp" line="171"/>
        <source>The session could not be exported: %1</source>
        <translation>La session n&apos;a pas pu être exportée : %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindowTimeline.cpp" line="40"/>
        <source>Rewind: Left and Right step one record, Home goes to the first, End to the newest</source>
        <translation>Retour en arrière : Gauche et Droite avancent d&apos;un enregistrement, Début va au premier, Fin au plus récent</translation>
    </message>
    <message>
        <location filename="../src/MainWindowTimeline.cpp" line="48"/>
        <source>Live</source>
        <translation>Direct</translation>
    </message>
    <message>
        <location filename="../src/MainWindowTimeline.cpp" line="49"/>
        <source>Show the newest record as it comes</source>
        <translation>Montrer l&apos;enregistrement le plus récent dès son arrivée</translation>
    </message>
    <message>
        <location filename="../src/MainWindowTimeline.cpp" line="145"/>
        <source>Live: image %1</source>
        <translation>Direct : image %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindowTimeline.cpp" line="148"/>
        <source>Record %1 of %2: image %3</source>
        <translation>Enregistrement %1 sur %2 : image %3</translation>
    </message>
    <message>
        <location filename="../src/MainWindowTimeline.cpp" line="93"/>
        <source>No image of place %1 is kept</source>
        <translation>Aucune image du lieu %1 n&apos;est gardée</translation>
    </message>
    <message>
        <location filename="../src/MainWindowTimeline.cpp" line="101"/>
        <source>Place %1</source>
        <translation>Lieu %1</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSession.cpp" line="121"/>
        <source>Place id</source>
        <translation>Identifiant du lieu</translation>
    </message>
    <message>
        <location filename="../src/MainWindowSession.cpp" line="147"/>
        <source>The folder &quot;%1&quot; cannot be made.</source>
        <translation>Le dossier « %1 » ne peut pas être créé.</translation>
    </message>
</context>
<context>
    <name>zelmar::Plot</name>
    <message>
        <location filename="../src/Plot.cpp" line="467"/>
        <source>Show legend</source>
        <translation>Afficher la légende</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="468"/>
        <source>Show grid</source>
        <translation>Afficher la grille</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="469"/>
        <source>Show refresh rate</source>
        <translation>Afficher la fréquence de rafraîchissement</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="470"/>
        <source>Keep all data</source>
        <translation>Garder toutes les données</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="471"/>
        <source>No maximum items shown</source>
        <translation>Pas de nombre maximal d&apos;éléments</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="472"/>
        <source>10</source>
        <translation>10</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="473"/>
        <source>50</source>
        <translation>50</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="474"/>
        <source>100</source>
        <translation>100</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="475"/>
        <source>500</source>
        <translation>500</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="476"/>
        <source>1000</source>
        <translation>1000</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="483"/>
        <source>Vertical line...</source>
        <translation>Ligne verticale...</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="484"/>
        <source>Horizontal line...</source>
        <translation>Ligne horizontale...</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="485"/>
        <source>Change title</source>
        <translation>Changer le titre</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="486"/>
        <source>Change X label...</source>
        <translation>Changer l&apos;étiquette X...</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="487"/>
        <source>Change Y label...</source>
        <translation>Changer l&apos;étiquette Y...</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="488"/>
        <source>Vertical orientation</source>
        <translation>Orientation verticale</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="489"/>
        <location filename="../src/Plot.cpp" line="1324"/>
        <source>Save figure...</source>
        <translation>Enregistrer la figure...</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="490"/>
        <source>Auto screen capture...</source>
        <translation>Capture d&apos;écran automatique...</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="491"/>
        <source>Clear data</source>
        <translation>Effacer les données</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="492"/>
        <source>Reset zoom</source>
        <translation>Réinitialiser le zoom</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="534"/>
        <source>Plot</source>
        <translation>Graphique</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="539"/>
        <source>Maximum items shown</source>
        <translation>Nombre maximal d&apos;éléments affichés</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="543"/>
        <source>Add line</source>
        <translation>Ajouter une ligne</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="549"/>
        <source>Y label</source>
        <translation>Étiquette Y</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="1209"/>
        <source>x = %1, y = %2</source>
        <translation>x = %1, y = %2</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="1252"/>
        <source>Title :</source>
        <translation>Titre :</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="1258"/>
        <source>X axis label :</source>
        <translation>Étiquette de l&apos;axe X :</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="1264"/>
        <source>Y axis label :</source>
        <translation>Étiquette de l&apos;axe Y :</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="1293"/>
        <location filename="../src/Plot.cpp" line="1298"/>
        <source>New line name :</source>
        <translation>Nom de la nouvelle ligne :</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="1296"/>
        <source>The name is not valid or it is already used in this plot.</source>
        <translation>Ce nom n&apos;est pas valide ou est déjà utilisé dans ce graphique.</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="1304"/>
        <source>%1 value (min=%2, max=%3):</source>
        <translation>Valeur %1 (min=%2, max=%3) :</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="1317"/>
        <source>Save figure to ...</source>
        <translation>Enregistrer la figure sous...</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="1340"/>
        <source>The figure was not saved: the format &quot;%1&quot; is not supported (png, xpm, jpg, pdf or svg).</source>
        <translation>La figure n&apos;a pas été enregistrée : le format « %1 » n&apos;est pas pris en charge (png, xpm, jpg, pdf ou svg).</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="1344"/>
        <source>The figure was not saved: &quot;%1&quot; is not a regular file.</source>
        <translation>La figure n&apos;a pas été enregistrée : « %1 » n&apos;est pas un fichier ordinaire.</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="1349"/>
        <location filename="../src/Plot.cpp" line="1364"/>
        <source>The figure was not saved: %1</source>
        <translation>La figure n&apos;a pas été enregistrée : %1</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="1360"/>
        <source>The figure was not saved: it could not be written as %1.</source>
        <translation>La figure n&apos;a pas été enregistrée : elle n&apos;a pas pu être écrite en %1.</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="1442"/>
        <source>Select format</source>
        <translation>Choisir le format</translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="1442"/>
        <source>Format:</source>
        <translation>Format :</translation>
    </message>
</context>
<context>
    <name>zelmar::PlotLegend</name>
    <message>
        <location filename="../src/PlotLegend.cpp" line="198"/>
        <source>Use flat buttons</source>
        <translation>Boutons plats</translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="197"/>
        <source>Legend</source>
        <translation>Légende</translation>
    </message>
</context>
<context>
    <name>zelmar::PlotLegendItem</name>
    <message>
        <location filename="../src/PlotLegend.cpp" line="45"/>
        <location filename="../src/PlotLegend.cpp" line="64"/>
        <source>Change text...</source>
        <translation>Changer le texte...</translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="46"/>
        <source>Reset text...</source>
        <translation>Rétablir le texte...</translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="47"/>
        <source>Remove this curve</source>
        <translation>Retirer cette courbe</translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="49"/>
        <source>Copy curve data to the clipboard</source>
        <translation>Copier les données de la courbe</translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="44"/>
        <source>Curve</source>
        <translation>Courbe</translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="64"/>
        <source>Name :</source>
        <translation>Nom :</translation>
    </message>
</context>
<context>
    <name>zelmar::PrecisionRecallFigure</name>
    <message>
        <location filename="../src/PrecisionRecallFigure.cpp" line="10"/>
        <source>Recall</source>
        <translation>Rappel</translation>
    </message>
    <message>
        <location filename="../src/PrecisionRecallFigure.cpp" line="11"/>
        <source>Precision</source>
        <translation>Précision</translation>
    </message>
    <message>
        <location filename="../src/PrecisionRecallFigure.cpp" line="14"/>
        <source>Loop closures</source>
        <translation>Fermetures de boucle</translation>
    </message>
    <message>
        <location filename="../src/PrecisionRecallFigure.cpp" line="22"/>
        <source>Precision-recall: recall at 100% precision %1, area %2</source>
        <translation>Précision-rappel : rappel à 100 % de précision %1, aire %2</translation>
    </message>
</context>
<context>
    <name>zelmar::PreferencesDialog</name>
    <message>
        <location filename="../src/PreferencesDialog.cpp" line="168"/>
        <source>Keypoints opacity (%1 %)</source>
        <translation>Opacité des points clés (%1 %)</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialog.cpp" line="242"/>
        <source>Read parameters...</source>
        <translation>Lecture des paramètres...</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialog.cpp" line="370"/>
        <location filename="../src/PreferencesDialogSettings.cpp" line="283"/>
        <source>Working directory</source>
        <translation>Répertoire de travail</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialog.cpp" line="382"/>
        <source>Dictionary</source>
        <translation>Dictionnaire</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="303"/>
        <location filename="../src/PreferencesDialogPanels.cpp" line="308"/>
        <location filename="../src/PreferencesDialogSettings.cpp" line="417"/>
        <location filename="../src/PreferencesDialogSettings.cpp" line="430"/>
        <source>Zelmar</source>
        <translation>Zelmar</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="304"/>
        <source>The folder &quot;%1&quot; is empty: choose a folder that holds the images.</source>
        <translation>Le dossier « %1 » est vide : choisissez un dossier qui contient les images.</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="309"/>
        <source>Images must be one of these formats: </source>
        <translation>Les images doivent être dans l&apos;un de ces formats : </translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="322"/>
        <location filename="../src/PreferencesDialogPanels.cpp" line="331"/>
        <location filename="../src/PreferencesDialogPanels.cpp" line="342"/>
        <source>Select file</source>
        <translation>Choisir un fichier</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="322"/>
        <source>Videos (*.avi *.mpg)</source>
        <translation>Vidéos (*.avi *.mpg)</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="331"/>
        <source>Databases (*.db)</source>
        <translation>Bases de données (*.db)</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="342"/>
        <source>ROS bags (*.bag)</source>
        <translation>Enregistrements ROS (*.bag)</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="124"/>
        <source>Reading parameters from the configuration file...</source>
        <translation>Lecture des paramètres du fichier de configuration...</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="284"/>
        <source>Zelmar needs a working directory to put the database.

By default, the directory &quot;%1&quot; is used.

The working directory can be changed any time in the preferences menu.</source>
        <translation>Zelmar a besoin d&apos;un répertoire de travail pour sa base de données.

Par défaut, le répertoire « %1 » est utilisé.

Le répertoire de travail peut être changé à tout moment dans les préférences.</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="410"/>
        <source>Save configurations...</source>
        <translation>Enregistrer les configurations...</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="417"/>
        <source>The configuration could not be saved to &quot;%1&quot;.</source>
        <translation>La configuration n&apos;a pas pu être enregistrée dans « %1 ».</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="422"/>
        <source>Load configurations...</source>
        <translation>Charger des configurations...</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="430"/>
        <source>No configuration could be read from &quot;%1&quot;.</source>
        <translation>Aucune configuration n&apos;a pu être lue dans « %1 ».</translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="448"/>
        <source>Reading GUI settings...</source>
        <translation>Lecture des réglages de l&apos;interface...</translation>
    </message>
</context>
<context>
    <name>zelmar::StatItem</name>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="173"/>
        <source>Add to figure...</source>
        <translation>Ajouter à la figure...</translation>
    </message>
</context>
<context>
    <name>zelmar::StatsToolBox</name>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="80"/>
        <source>&lt;New figure&gt;</source>
        <translation>&lt;Nouvelle figure&gt;</translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="86"/>
        <source>Figure </source>
        <translation>Figure </translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="91"/>
        <source>Figure %1</source>
        <translation>Figure %1</translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="265"/>
        <source>Global</source>
        <translation>Général</translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="292"/>
        <source>Loop</source>
        <translation>Boucle</translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="292"/>
        <source>Memory</source>
        <translation>Mémoire</translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="292"/>
        <source>Timing</source>
        <translation>Durées</translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="293"/>
        <source>Keypoint</source>
        <translation>Points clés</translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="310"/>
        <source>Figure 0</source>
        <translation>Figure 0</translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="606"/>
        <source>Add all statistics from tab &quot;%1&quot; to...</source>
        <translation>Ajouter toutes les statistiques de l&apos;onglet « %1 » à...</translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="402"/>
        <source>Shown record</source>
        <translation>Enregistrement montré</translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="466"/>
        <source>Image id</source>
        <translation>Identifiant de l&apos;image</translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="467"/>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>zelmar::UnattendedRun</name>
    <message>
        <location filename="../src/UnattendedRun.cpp" line="96"/>
        <source>&quot;%1&quot; cancelled: nobody can answer it</source>
        <translation>« %1 » annulé : personne ne peut y répondre</translation>
    </message>
    <message>
        <location filename="../src/UnattendedRun.cpp" line="108"/>
        <source>closed</source>
        <translation>fermé</translation>
    </message>
</context>
<context>
    <name>zelmar::host</name>
    <message>
        <location filename="../../app/DatasetOptions.cpp" line="30"/>
        <source>The %1 &quot;%2&quot; does not exist or is not a file.</source>
        <translation>%1 « %2 » n&apos;existe pas ou n&apos;est pas un fichier.</translation>
    </message>
    <message>
        <location filename="../../app/DatasetOptions.cpp" line="39"/>
        <source>Selects the video FILE as the source.</source>
        <translation>Prend la vidéo FILE comme source.</translation>
    </message>
    <message>
        <location filename="../../app/DatasetOptions.cpp" line="40"/>
        <source>Selects the images of the memory database FILE as the source.</source>
        <translation>Prend les images de la base de mémoire FILE comme source.</translation>
    </message>
    <message>
        <location filename="../../app/DatasetOptions.cpp" line="41"/>
        <source>Selects the USB camera N as the source.</source>
        <translation>Prend la caméra USB N comme source.</translation>
    </message>
    <message>
        <location filename="../../app/DatasetOptions.cpp" line="43"/>
        <source>Scores the run against FILE: GroundTruth.txt, a 0/1 matrix as text or CSV, or a binary PNG/BMP image (row i for image i, white or 1 for the same place).</source>
        <translation>Évalue l&apos;exécution par rapport à FILE : GroundTruth.txt, une matrice de 0 et 1 en texte ou CSV, ou une image binaire PNG/BMP (ligne i pour l&apos;image i, blanc ou 1 pour un même lieu).</translation>
    </message>
    <message>
        <location filename="../../app/DatasetOptions.cpp" line="46"/>
        <source>Runs the source and the detector without any window, as fast as the detector goes, with a progress line, then prints the summary.</source>
        <translation>Lance la source et le détecteur sans fenêtre, aussi vite que va le détecteur, avec une ligne d&apos;avancement, puis affiche le résumé.</translation>
    </message>
    <message>
        <location filename="../../app/DatasetOptions.cpp" line="48"/>
        <source>At the end of the run, writes the figures, the statistics, the settings, the log and the summary into DIR.</source>
        <translation>À la fin de l&apos;exécution, écrit les figures, les statistiques, les réglages, le journal et le résumé dans DIR.</translation>
    </message>
    <message>
        <location filename="../../app/DatasetOptions.cpp" line="69"/>
        <source>--usb takes a device number (0, 1, ...), not &quot;%1&quot;.</source>
        <translation>--usb prend un numéro de périphérique (0, 1, ...), pas « %1 ».</translation>
    </message>
    <message>
        <location filename="../../app/DatasetOptions.cpp" line="77"/>
        <source>Choose one source: --images, --video, --database or --usb.</source>
        <translation>Choisissez une seule source : --images, --video, --database ou --usb.</translation>
    </message>
    <message>
        <location filename="../../app/DatasetOptions.cpp" line="81"/>
        <source>--demo chooses its own images: drop --images, --video, --database and --usb.</source>
        <translation>--demo choisit ses propres images : retirez --images, --video, --database et --usb.</translation>
    </message>
    <message>
        <location filename="../../app/DatasetOptions.cpp" line="85"/>
        <source>--monitor cannot be combined with a source, --no-gui or --export.</source>
        <translation>--monitor ne peut pas être combiné avec une source, --no-gui ou --export.</translation>
    </message>
    <message>
        <location filename="../../app/DatasetOptions.cpp" line="89"/>
        <source>video</source>
        <translation>La vidéo</translation>
    </message>
    <message>
        <location filename="../../app/DatasetOptions.cpp" line="92"/>
        <source>database</source>
        <translation>La base de données</translation>
    </message>
    <message>
        <location filename="../../app/DatasetOptions.cpp" line="95"/>
        <source>ground truth</source>
        <translation>La vérité terrain</translation>
    </message>
    <message>
        <location filename="../../app/DatasetOptions.cpp" line="99"/>
        <source>The export directory &quot;%1&quot; is a file.</source>
        <translation>Le répertoire d&apos;exportation « %1 » est un fichier.</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="36"/>
        <source>With --monitor: displays the core of a ROS node (see --ros-node).</source>
        <translation>Avec --monitor : affiche le cœur d&apos;un nœud ROS (voir --ros-node).</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="37"/>
        <source>The node that --monitor --ros displays (default: /zelmar_node).</source>
        <translation>Le nœud que --monitor --ros affiche (par défaut : /zelmar_node).</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="38"/>
        <source>Plays the images of a ROS bag file to the core (with --topic).</source>
        <translation>Joue pour le cœur les images d&apos;un enregistrement ROS (avec --topic).</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="39"/>
        <source>The image topic of the bag given with --bag.</source>
        <translation>Le sujet (topic) des images de l&apos;enregistrement donné par --bag.</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="52"/>
        <source>--ros and --ros-node monitor a node: add --monitor.</source>
        <translation>--ros et --ros-node surveillent un nœud : ajoutez --monitor.</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="56"/>
        <source>--bag and --topic go together.</source>
        <translation>--bag et --topic vont ensemble.</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="201"/>
        <source>ROS bag</source>
        <translation>Enregistrement ROS (bag)</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="202"/>
        <source>bag %1, topic %2</source>
        <translation>bag %1, topic %2</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="65"/>
        <source>The bag file &quot;%1&quot; does not exist.</source>
        <translation>L&apos;enregistrement « %1 » n&apos;existe pas.</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="70"/>
        <source>This zelmar was built without ROS (ZELMAR_BUILD_ROS=OFF).</source>
        <translation>Ce zelmar a été construit sans ROS (ZELMAR_BUILD_ROS=OFF).</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="160"/>
        <source>No ROS master answers at %1: start one, or set ROS_MASTER_URI.</source>
        <translation>Aucun maître ROS ne répond à %1 : démarrez-en un, ou réglez ROS_MASTER_URI.</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="79"/>
        <source>The bag &quot;%1&quot; has no readable images on topic &quot;%2&quot;.</source>
        <translation>L&apos;enregistrement « %1 » n&apos;a pas d&apos;images lisibles sur le sujet « %2 ».</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="61"/>
        <source>--bag is a source of its own: drop --monitor, --demo, --images, --video, --database and --usb.</source>
        <translation>--bag est une source à lui seul : retirez --monitor, --demo, --images, --video, --database et --usb.</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="181"/>
        <source>ROS node</source>
        <translation>Nœud ROS</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="182"/>
        <source>ROS node %1</source>
        <translation>nœud ROS %1</translation>
    </message>
    <message>
        <location filename="../../app/RosHost.cpp" line="195"/>
        <source>Node &quot;%1&quot; cannot be monitored.</source>
        <translation>Le nœud « %1 » ne peut pas être surveillé.</translation>
    </message>
    <message>
        <location filename="../../app/HostSession.cpp" line="73"/>
        <source>the settings file &quot;%1&quot; is left as it is: %2</source>
        <translation>le fichier de réglages « %1 » est laissé tel quel : %2</translation>
    </message>
    <message>
        <location filename="../../app/HostSession.cpp" line="83"/>
        <source>cannot create a folder for the default settings: %1</source>
        <translation>impossible de créer un dossier pour les réglages par défaut : %1</translation>
    </message>
    <message>
        <location filename="../../app/HostSession.cpp" line="118"/>
        <source>cannot write the demo sequence: %1</source>
        <translation>impossible d&apos;écrire la séquence de démonstration : %1</translation>
    </message>
    <message>
        <location filename="../../app/HostSession.cpp" line="127"/>
        <source>cannot start the demo from an empty memory: &quot;%1&quot; cannot be removed</source>
        <translation>impossible de lancer la démonstration avec une mémoire vide : « %1 » ne peut pas être supprimé</translation>
    </message>
    <message>
        <location filename="../../app/HostSession.cpp" line="144"/>
        <source>cannot create the folder of the settings file &quot;%1&quot;</source>
        <translation>impossible de créer le dossier du fichier de réglages « %1 »</translation>
    </message>
    <message>
        <location filename="../../app/HostSession.cpp" line="170"/>
        <source>cannot write the settings file &quot;%1&quot;</source>
        <translation>impossible d&apos;écrire le fichier de réglages « %1 »</translation>
    </message>
</context>
</TS>
