<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>aboutDialog</name>
    <message>
        <location filename="../src/aboutDialog.ui" line="14"/>
        <source>About Zelmar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="60"/>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:14pt; font-weight:700;&quot;&gt;Zelmar&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="70"/>
        <source>Zelmar is an appearance-based loop closure detector for autonomous robot. This interface is used to control or to monitor the core process. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="82"/>
        <source>Author :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="96"/>
        <source>Links :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="103"/>
        <source>Source page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="119"/>
        <source>Home page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/aboutDialog.ui" line="135"/>
        <source>Version :</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>consoleWidget</name>
    <message>
        <location filename="../src/ConsoleWidget.cpp" line="58"/>
        <source>consoleWidget</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/ConsoleWidget.cpp" line="118"/>
        <source>Fatal error occurred</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/ConsoleWidget.cpp" line="120"/>
        <source>Error! :
 &quot;%1&quot;
The application will now exit...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mainWindow</name>
    <message>
        <location filename="../src/mainWindow.ui" line="14"/>
        <source>Zelmar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="159"/>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="165"/>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="182"/>
        <source>&amp;Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="186"/>
        <source>Select s&amp;ource</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="204"/>
        <source>&amp;Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="208"/>
        <source>Show &amp;view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="214"/>
        <source>&amp;Figures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="226"/>
        <source>&amp;?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="261"/>
        <source>A posteriori PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="291"/>
        <source>Statistics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="321"/>
        <source>Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="328"/>
        <location filename="../src/mainWindow.ui" line="414"/>
        <location filename="../src/mainWindow.ui" line="431"/>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="338"/>
        <source>Image rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="364"/>
        <source>Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="371"/>
        <source>Time limit processing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="397"/>
        <source>s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="404"/>
        <source>Elapsed time (hh:mm:ss)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="424"/>
        <source>Current image id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="441"/>
        <source>Loop closures detected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="458"/>
        <source>Loop closures detected 
(only reactivated ones)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="476"/>
        <source>Loop closures rejected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="549"/>
        <source>Likelihood</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="583"/>
        <source>Console</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="610"/>
        <source>E&amp;xit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="618"/>
        <source>&amp;Usb device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="626"/>
        <source>&amp;Video...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="634"/>
        <source>&amp;Images...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="642"/>
        <source>&amp;Database...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="647"/>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="652"/>
        <source>&amp;About...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="657"/>
        <source>&amp;Preferences...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="666"/>
        <source>&amp;Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="678"/>
        <source>&amp;Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="687"/>
        <source>S&amp;top</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="699"/>
        <source>Pause on &amp;match</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="711"/>
        <source>Pause when a loop hypothesis is &amp;rejected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="716"/>
        <source>Save/re&amp;load the memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="721"/>
        <source>&amp;Apply settings to the detector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="726"/>
        <source>D&amp;ump the memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="731"/>
        <source>Dump the p&amp;rediction matrix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="736"/>
        <source>&amp;Clear the cache</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="741"/>
        <source>&amp;Generate map...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="746"/>
        <source>&amp;Delete memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="751"/>
        <source>Show &amp;working directory in file browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="756"/>
        <source>&amp;Save state</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="761"/>
        <source>&amp;Load state</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/mainWindow.ui" line="769"/>
        <source>Auto screen ca&amp;pture...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>preferencesDialog</name>
    <message>
        <location filename="../src/preferencesDialog.ui" line="14"/>
        <source>Preferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="92"/>
        <source>0General settings (GUI)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="108"/>
        <source>Keep images received. Used to show the loop closure image. (The cache can be cleared with the related action in the Edit menu)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="125"/>
        <location filename="../src/preferencesDialog.ui" line="165"/>
        <location filename="../src/preferencesDialog.ui" line="205"/>
        <source>DEBUG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="130"/>
        <location filename="../src/preferencesDialog.ui" line="170"/>
        <location filename="../src/preferencesDialog.ui" line="210"/>
        <source>INFO</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="135"/>
        <location filename="../src/preferencesDialog.ui" line="175"/>
        <location filename="../src/preferencesDialog.ui" line="215"/>
        <source>WARNING</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="140"/>
        <location filename="../src/preferencesDialog.ui" line="180"/>
        <location filename="../src/preferencesDialog.ui" line="220"/>
        <source>ERROR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="148"/>
        <source>Logger level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="188"/>
        <source>Logger event sent level (fatal messages are always sent)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="225"/>
        <source>FATAL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="233"/>
        <source>Logger level on which the process will automatically pause, showing the log console. A level set under the logger event level will do nothing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="253"/>
        <source>Logger print time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="270"/>
        <source>No log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="275"/>
        <source>Console</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="280"/>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="288"/>
        <source>Logger type: 
when using the file type, logs are saved in Logzelmar.txt (located in the working directory)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="309"/>
        <source>Vertical layout used for the main window </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="329"/>
        <source>Flip image (as like a mirror)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="349"/>
        <source>Show image when an hypothesis is rejected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="369"/>
        <source>Show the image of the highest hypothesis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="389"/>
        <source>Beep! on special events (finished processing the data set, an error has occured, ...)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="412"/>
        <source>Keypoints opacity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="425"/>
        <source>Save/load configurations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="431"/>
        <source>Save all configurations to ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="438"/>
        <source>Load all configurations from ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="465"/>
        <source>0Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="475"/>
        <source>Usb device (Webcam)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="480"/>
        <source>Images (ex. 1.jpg, 2.jpg...)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="485"/>
        <source>Video file (AVI)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="490"/>
        <source>Database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="498"/>
        <source>Source type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="527"/>
        <source>Image rate (img/s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="547"/>
        <source>Auto restart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="573"/>
        <source>Image width (set to 0 to use the default size of the source)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="599"/>
        <source>Image height (set to 0 to use the default size of the source)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="628"/>
        <location filename="../src/preferencesDialog.ui" line="647"/>
        <source>Usb device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="689"/>
        <source>Images dataset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="705"/>
        <location filename="../src/preferencesDialog.ui" line="800"/>
        <location filename="../src/preferencesDialog.ui" line="855"/>
        <location filename="../src/preferencesDialog.ui" line="1091"/>
        <location filename="../src/preferencesDialog.ui" line="2984"/>
        <source>...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="725"/>
        <source>Start position (default 1, 0=start from the last)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="742"/>
        <source>Refresh the directory files list after each image loaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="784"/>
        <source>Video (AVI)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="839"/>
        <source>Database (Sqlite3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="869"/>
        <source>Ignore children signatures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="919"/>
        <source>0Zelmar settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="935"/>
        <source>Publish statistics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="964"/>
        <source>Max time allowed (sec)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="987"/>
        <source>Images buffer size (0 means inf)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1010"/>
        <source>Minimum size of the working memory to create loop closure hypotheses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1039"/>
        <source>Loop closure threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1068"/>
        <source>The loop closure hypothesis must be over LoopRatio x lastHypothesisValue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1098"/>
        <source>Working directory (where the database is saved/loaded)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1121"/>
        <source>Maximum locations retrieved at the same time from LTM to WM.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1141"/>
        <source>Select next actions using directly the more recent neighbor of the current node, otherwise, highest hypothesis is used</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1161"/>
        <source>Actions sent also on rejected hypotheses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1190"/>
        <source>Actions are not sent when the loop closure hypothesis is under the confidence threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1220"/>
        <source>1Bayes filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1226"/>
        <source>Prediction probabilities for each loop closure event:
We can edit how will like the prediction used in the Bayes filter when there is a loop closure hypothesis. The values of the sliders are in %. LC is the loop closure event. +- values are the probabilities to be at one of the neighbours of the LC after a loop closure on LC. VP (virtual place) is the probability to be in a new place since a loop closure was found on the last iteration.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1247"/>
        <source>VP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1268"/>
        <location filename="../src/preferencesDialog.ui" line="1325"/>
        <source>0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1304"/>
        <source>LC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1361"/>
        <source>Neighbors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1378"/>
        <source>Prediction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1401"/>
        <source>Sum</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1415"/>
        <source>Preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1434"/>
        <source>Prediction probability for the no loop closure event:
The VP here is the probability to be in a new place since no loop closure was found on the last iteration.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1447"/>
        <source>Virtual place prior</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1475"/>
        <source>(NOTE) If you want to use the virtual place (VP) probability, the option &quot;Common signature used&quot; in the Memory panel must be set to true (this will update the common signature representing the virtual place)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1505"/>
        <source>1Memory strategy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1536"/>
        <source>Retrieval threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1556"/>
        <source>Retrieved words are compared to the last words added in the dictionary (which are not yet indexed, may be add a time overhead for a minor likelihood improvement)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1579"/>
        <source>Short-time memory size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1599"/>
        <source>Incremental Memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1619"/>
        <source>Common signature used (virtual place)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1648"/>
        <source>(iterations) Delay required to transfer a signature to the database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1668"/>
        <source>Clean the neighborhood of the retrieved id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1703"/>
        <source>Ratio of locations after the last loop closure in WM that cannot be transferred</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1733"/>
        <source>2Database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1749"/>
        <source>Keep raw data (images) </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1769"/>
        <source>Database auto cleaning : don&apos;t save signature with a loop closure (only keeping the newest one).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1792"/>
        <source>Minimum signatures needed in the trash to save them. The trash thread will save in a chunk instead of small database queries.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1818"/>
        <source>(KeypointMemory) Minimum visual words needed in the trash to save them. The trash thread will save in a chunk instead of small database queries.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1838"/>
        <source>Using database in the memory instead of a file on the hard disk (this greatly improve database access performance but it requires more RAM memory)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1864"/>
        <source>Sqlite3 cache size,
see Sqlite3 doc &apos;PRAGMA cache_size&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1879"/>
        <source>DELETE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1884"/>
        <source>TRUNCATE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1889"/>
        <source>PERSIST</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1894"/>
        <source>MEMORY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1899"/>
        <source>OFF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1907"/>
        <source>Sqlite3 journal mode,
see Sqlite3 doc &apos;PRAGMA journal_mode&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1938"/>
        <source>2Rehearsal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1963"/>
        <source>Similarity threshold (set to 1 to disable rehearsal)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="1983"/>
        <source>Only compare to the last signature in STM, otherwise all signatures in STM are compared.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2013"/>
        <source>1Signature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2032"/>
        <source>Words per image target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2038"/>
        <source>0 means that the response (hessian) threshold 
used for the detector will not be adapted. 
Otherwise, the threshold is modified to 
generate the number of words requested.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2067"/>
        <source>Bad signature ratio (less than Ratio x AverageWordsPerImage = bad)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2087"/>
        <source>Use adaptive response threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2101"/>
        <location filename="../src/preferencesDialog.ui" line="2133"/>
        <source>SURF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2106"/>
        <source>Star</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2111"/>
        <location filename="../src/preferencesDialog.ui" line="2148"/>
        <source>SIFT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2119"/>
        <source>Keypoint detector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2138"/>
        <source>Color+SURF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2143"/>
        <source>Laplacian+SURF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2153"/>
        <source>Hue+SURF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2161"/>
        <source>Keypoint descriptor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2181"/>
        <source>Use the tf-idf method to compute the likelihood</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2201"/>
        <source>If the dictionary update and signature creation were parallelized</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2227"/>
        <source>ROI ratios [left, right, top, bottom]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2247"/>
        <source>If tf-idf weighting is normalized by the words count ratio between compared signatures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2267"/>
        <source>If using only sensors state (without actuators) for the sensorimotor state nearest neighbor computation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2280"/>
        <location filename="../src/preferencesDialog.ui" line="2300"/>
        <location filename="../src/preferencesDialog.ui" line="2320"/>
        <location filename="../src/preferencesDialog.ui" line="2340"/>
        <source> %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2287"/>
        <source>Left ROI ratio (0 = no change)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2307"/>
        <source>Right ROI ratio (0 = no change)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2327"/>
        <source>Top ROI ratio (0 = no change)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2347"/>
        <source>Bottom ROI ratio (0 = no change)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2377"/>
        <source>2SURF detector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2402"/>
        <source>Hessian threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2425"/>
        <source>Octaves</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2448"/>
        <source>Octave layers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2468"/>
        <source>GPU version (as well for descriptor) - OpenCV must be compiled with CUDA from NVidia, otherwise, the application may crash if set.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2488"/>
        <source>U-SURF used (only with GPU version)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2518"/>
        <source>2Star detector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2537"/>
        <source>Maximum size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2560"/>
        <source>Response threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2583"/>
        <source>Line threshold projected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2606"/>
        <source>Line threshold binarized</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2629"/>
        <source>Suppress Nonmax size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2659"/>
        <source>2SIFT detector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2684"/>
        <source>Threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2713"/>
        <source>Edge threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2743"/>
        <source>2SURF descriptor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2759"/>
        <source>Descriptor extended (true=128, false=64)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2789"/>
        <source>2Dictionary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2799"/>
        <source>Naive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2804"/>
        <source>KdTree OpenCV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2809"/>
        <source>KdForest FLANN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2817"/>
        <source>Nearest neighbor strategy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2837"/>
        <source>Use an incremental dictionary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2866"/>
        <source>Minimum distance (for the nearest neighbor)
Lower the distance -&gt; higher the precision</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2887"/>
        <source>Use nearest neighbor distance ratio approach (NNDR)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2916"/>
        <source>NNDR ratio
(A matching pair is accepted, if its distance is closer than X times the distance of the second nearest neighbor)
Lower the ratio -&gt; higher the precision</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2938"/>
        <source>Use a minimum distance for the nearest neighbor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2961"/>
        <source>Maximum number of leafs checked (when using kd-trees)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="2991"/>
        <source>Path to a pre-computed dictionary (when &quot;Use an incremental dictionary&quot; is not set)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3021"/>
        <source>1Hypotheses verification strategies</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3031"/>
        <source>No verification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3036"/>
        <source>Similarity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3041"/>
        <source>Epipolar constraints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3049"/>
        <source>Hypotheses verification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3079"/>
        <source>2Similarity verification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3104"/>
        <source>Minimum similarity to accept an hypothesis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3134"/>
        <source>2Epipolar constraints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3153"/>
        <source>Minimum match count to accept a loop closure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3182"/>
        <source>Fundamental Matrix : Distance (pixels) for inliers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/preferencesDialog.ui" line="3211"/>
        <source>Fundamental Matrix : Ransac performance</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zelmar::DetailedProgressDialog</name>
    <message>
        <location filename="../src/DetailedProgressDialog.cpp" line="17"/>
        <source>Close when done.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/DetailedProgressDialog.cpp" line="18"/>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/DetailedProgressDialog.cpp" line="18"/>
        <source>Finished!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zelmar::ImageView</name>
    <message>
        <location filename="../src/ImageView.cpp" line="48"/>
        <source>the picture is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="55"/>
        <source>the page size is not supported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="62"/>
        <location filename="../src/ImageView.cpp" line="75"/>
        <source>the file cannot be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="101"/>
        <source>Show image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="102"/>
        <source>Show features</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="103"/>
        <source>Save picture...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="208"/>
        <source>Save figure to ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="216"/>
        <source>Zelmar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/ImageView.cpp" line="216"/>
        <source>Cannot save the picture to &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zelmar::MainWindow</name>
    <message>
        <location filename="../src/MainWindow.cpp" line="88"/>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="91"/>
        <location filename="../src/MainWindow.cpp" line="92"/>
        <location filename="../src/MainWindowLayout.cpp" line="121"/>
        <location filename="../src/MainWindowRun.cpp" line="214"/>
        <location filename="../src/MainWindowRun.cpp" line="263"/>
        <location filename="../src/MainWindowRun.cpp" line="267"/>
        <location filename="../src/MainWindowSources.cpp" line="79"/>
        <location filename="../src/MainWindowSources.cpp" line="109"/>
        <location filename="../src/MainWindowSources.cpp" line="118"/>
        <source>Zelmar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="127"/>
        <source>Posterior</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="132"/>
        <source>Loop closure thr</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="134"/>
        <source>Retrieval thr</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="140"/>
        <source>Likelihood</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="148"/>
        <source>Initialization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="161"/>
        <source>Control toolbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="163"/>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="230"/>
        <source>&amp;Recent sources</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="277"/>
        <location filename="../src/MainWindow.cpp" line="301"/>
        <location filename="../src/MainWindow.cpp" line="333"/>
        <location filename="../src/MainWindow.cpp" line="349"/>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="313"/>
        <location filename="../src/MainWindow.cpp" line="335"/>
        <source>Detecting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="322"/>
        <source>Continue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="324"/>
        <source>Paused...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="360"/>
        <source>Monitoring...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="407"/>
        <source>Paused: loop closure accepted between images %1 and %2 (Pause on match).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="410"/>
        <source>Paused: loop hypothesis %1 rejected for image %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="438"/>
        <source>Paused: a message was logged, see the console.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindow.cpp" line="463"/>
        <source>[ERROR] </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="143"/>
        <location filename="../src/MainWindowDisplay.cpp" line="192"/>
        <source>Match ID = %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="148"/>
        <source>New ID = %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="198"/>
        <source>Loop hypothesis (%1) rejected!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="199"/>
        <source>Rejected hypothesis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="205"/>
        <source>Highest hypothesis (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowDisplay.cpp" line="224"/>
        <source>[Retrieved!] </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="98"/>
        <source>Screen captured &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="108"/>
        <source>Select format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="108"/>
        <source>Format:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="122"/>
        <source>There is no figure shown.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="123"/>
        <source>Do you want to save anyway ? (this will erase the previous saved configuration)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="148"/>
        <source>Loading failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowLayout.cpp" line="148"/>
        <source>Corrupted figures setup...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="65"/>
        <source>Save File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="65"/>
        <source>Graphiz file (*.dot)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="78"/>
        <source>The remote database file &quot;%1&quot; and log files will be deleted. Are you sure you want to continue? (This cannot be reverted)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="82"/>
        <source>The database file &quot;%1&quot; (%2 MB) and log files will be deleted. Are you sure you want to continue? (This cannot be reverted)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="88"/>
        <source>Deleting memory...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowMemory.cpp" line="112"/>
        <source>Delete memory (%1 MB)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowPreferences.cpp" line="65"/>
        <source>The remote working directory can&apos;t be changed while the interface is in monitoring mode.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowPreferences.cpp" line="67"/>
        <source>The working directory can&apos;t be changed while the detector is running. This will be applied when the detector will stop.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowPreferences.cpp" line="69"/>
        <source>Working memory changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="53"/>
        <source>USB device %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location filename="../src/MainWindowRun.cpp" line="61"/>
        <source>Run finished: %n image(s), </source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../src/MainWindowRun.cpp" line="62"/>
        <source>%n loop closure(s) accepted, </source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../src/MainWindowRun.cpp" line="63"/>
        <source>%n rejected</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="69"/>
        <source>, precision %1, recall %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="73"/>
        <source>, elapsed time %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="121"/>
        <source>To begin, choose a source in Detection &gt; Select source, then press Start (%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="143"/>
        <source>No source chosen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="143"/>
        <source>Source: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="150"/>
        <source>image %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="152"/>
        <source>image %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="214"/>
        <source>The source &quot;%1&quot; no longer exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="263"/>
        <source>The user guide is not installed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowRun.cpp" line="268"/>
        <source>No program could open the user guide &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowSources.cpp" line="79"/>
        <source>A camera is running, stop it first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowSources.cpp" line="109"/>
        <source>Source type is not supported...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowSources.cpp" line="118"/>
        <source>Camera initialization failed...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowSources.cpp" line="153"/>
        <source>Stopping process...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/MainWindowSources.cpp" line="153"/>
        <source>Are you sure you want to stop the process?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zelmar::Plot</name>
    <message>
        <location filename="../src/Plot.cpp" line="284"/>
        <source>Show legend</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="285"/>
        <source>Show grid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="286"/>
        <source>Show refresh rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="287"/>
        <source>Keep all data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="288"/>
        <source>No maximum items shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="289"/>
        <source>10</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="290"/>
        <source>50</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="291"/>
        <source>100</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="292"/>
        <source>500</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="293"/>
        <source>1000</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="301"/>
        <source>Vertical line...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="302"/>
        <source>Horizontal line...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="303"/>
        <source>Change title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="304"/>
        <source>Change X label...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="305"/>
        <source>Change Y label...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="306"/>
        <source>Vertical orientation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="308"/>
        <source>Save figure...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="309"/>
        <source>Auto screen capture...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="310"/>
        <source>Clear data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="315"/>
        <source>Plot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="320"/>
        <source>Maximum items shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="324"/>
        <source>Add line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="330"/>
        <source>Y label</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="777"/>
        <source>Title :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="783"/>
        <source>X axis label :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="789"/>
        <source>Y axis label :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="815"/>
        <location filename="../src/Plot.cpp" line="820"/>
        <source>New line name :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="818"/>
        <source>The name is not valid or it is already used in this plot.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="826"/>
        <source>%1 value (min=%2, max=%3):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="839"/>
        <source>Save figure to ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="892"/>
        <source>Select format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/Plot.cpp" line="892"/>
        <source>Format:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zelmar::PlotLegend</name>
    <message>
        <location filename="../src/PlotLegend.cpp" line="78"/>
        <source>Use flat buttons</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="81"/>
        <source>Legend</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zelmar::PlotLegendItem</name>
    <message>
        <location filename="../src/PlotLegend.cpp" line="34"/>
        <source>Change text...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="35"/>
        <source>Reset text...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="36"/>
        <source>Remove this curve</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="37"/>
        <source>Copy curve data to the clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="38"/>
        <source>Curve</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PlotLegend.cpp" line="61"/>
        <source>Name :</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zelmar::PreferencesDialog</name>
    <message>
        <location filename="../src/PreferencesDialog.cpp" line="227"/>
        <source>Read parameters...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialog.cpp" line="318"/>
        <location filename="../src/PreferencesDialogSettings.cpp" line="280"/>
        <source>Working directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialog.cpp" line="330"/>
        <source>Dictionary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="294"/>
        <location filename="../src/PreferencesDialogSettings.cpp" line="408"/>
        <location filename="../src/PreferencesDialogSettings.cpp" line="421"/>
        <source>Zelmar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="295"/>
        <source>Images must be one of these formats: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="308"/>
        <location filename="../src/PreferencesDialogPanels.cpp" line="317"/>
        <source>Select file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="308"/>
        <source>Videos (*.avi *.mpg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogPanels.cpp" line="317"/>
        <source>Databases (*.db)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="119"/>
        <source>Reading parameters from the configuration file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="281"/>
        <source>Zelmar needs a working directory to put the database.

By default, the directory &quot;%1&quot; is used.

The working directory can be changed any time in the preferences menu.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="401"/>
        <source>Save configurations...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="408"/>
        <source>The configuration could not be saved to &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="413"/>
        <source>Load configurations...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="421"/>
        <source>No configuration could be read from &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/PreferencesDialogSettings.cpp" line="439"/>
        <source>Reading GUI settings...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zelmar::StatItem</name>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="145"/>
        <source>Add to figure...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zelmar::StatsToolBox</name>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="68"/>
        <source>&lt;New figure&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="74"/>
        <source>Figure </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="79"/>
        <source>Figure %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="207"/>
        <source>Global</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="245"/>
        <source>Figure 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/StatsToolBox.cpp" line="385"/>
        <source>Add all statistics from tab &quot;%1&quot; to...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
