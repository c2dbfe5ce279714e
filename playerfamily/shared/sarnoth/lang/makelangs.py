#!/usr/bin/env python3
"""Writes the thirteen built-in language documents (UTF-16LE with a byte-order mark, no XML
declaration) and lang.qrc from keys.txt and the tables below. Run it after changing either;
the documents it writes are committed beside it."""
import os
import re
from xml.sax.saxutils import quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))

# id, file, own name, English name, font
LANGS = [
    (10000, "lang_english.xml", "English", "English", "wenquanyi"),
    (10001, "lang_traditional_chinese.xml", "繁體中文", "Traditional Chinese", "wenquanyi"),
    (10002, "lang_simplified_chinese.xml", "简体中文", "Simplified Chinese", "wenquanyi"),
    (10003, "lang_portuguese.xml", "Português", "Portuguese", "DejaVu Sans"),
    (10004, "lang_polish.xml", "Polski", "Polish", "DejaVu Sans"),
    (10005, "lang_greece.xml", "Ελλάδα", "Greece", "unifont"),
    (10006, "lang_spanish.xml", "Español", "Spanish", "DejaVu Sans"),
    (10007, "lang_german.xml", "Deutsch", "German", "DejaVu Sans"),
    (10008, "lang_czech.xml", "Česko", "Czech", "unifont"),
    (10009, "lang_korean.xml", "한국어", "Korean", "unifont"),
    (10010, "lang_russian.xml", "Английский", "Russian", "unifont"),
    (10011, "lang_thai.xml", "ไทย", "Thai", "unifont"),
    (10012, "lang_slovak.xml", "SK", "Slovak", "DejaVu Sans"),
]

# The texts the player family's own code asks for, then common words.
TRANSLATED = [
    "Motion_Alarm", "Block_Alarm", "Blur_Alarm", "Camera_Move_Alarm", "DI_Alarm", "HDD_Err_Alarm",
    "Disconnect_Alarm", "Schedule_Trigger", "PIR_Alarm", "CameraTamper", "AudioDetection",
    "SMART_Event", "RAID_Err_Alarm", "IVS", "SelOverMaxPlayHours", "SelOverPlayerMaxCam",
    "ResetDIVDefault", "FullScreen", "SequentialSearch", "MotionSearch", "ErrStartEndTm",
    "OK", "Cancel", "Search", "Play", "Pause", "Stop", "Exit", "Save", "Date", "Time", "Camera",
    "Backup", "Audio", "Language", "Delete", "Error", "Warning", "Mute", "Volume", "Refresh",
]

TEXTS = {
    10000: ["Motion Alarm", "Block Alarm", "Blur Alarm", "Camera Move Alarm", "DI Alarm",
            "HDD Error Alarm", "Disconnect Alarm", "Schedule Trigger", "PIR Alarm", "Camera Tamper",
            "Audio Detection", "HDD S.M.A.R.T", "RAID Error Alarm", "Intelligent Video Analysis",
            "Selected over %d hours", "Select over %d camera!", "Reset Division Default",
            "Full Screen", "Sequential Search", "Motion Search", "Error Start Time or End Time!",
            "OK", "Cancel", "Search", "Play", "Pause", "Stop", "Exit", "Save", "Date", "Time",
            "Camera", "Backup", "Audio", "Language", "Delete", "Error", "Warning", "Mute", "Volume",
            "Refresh"],
    10001: ["移動偵測警報", "遮蔽警報", "模糊警報", "攝影機移位警報", "DI 警報", "硬碟錯誤警報",
            "斷線警報", "排程觸發", "PIR 警報", "攝影機破壞", "聲音偵測", "硬碟 S.M.A.R.T",
            "RAID 錯誤警報", "智慧影像分析", "選擇超過 %d 小時", "選擇超過 %d 支攝影機!",
            "重設分割畫面預設值", "全螢幕", "循序搜尋", "移動搜尋", "開始時間或結束時間錯誤!",
            "確定", "取消", "搜尋", "播放", "暫停", "停止", "離開", "儲存", "日期", "時間",
            "攝影機", "備份", "音訊", "語言", "刪除", "錯誤", "警告", "靜音", "音量", "重新整理"],
    10002: ["移动侦测报警", "遮挡报警", "模糊报警", "摄像机移位报警", "DI 报警", "硬盘错误报警",
            "断线报警", "计划触发", "PIR 报警", "摄像机破坏", "声音侦测", "硬盘 S.M.A.R.T",
            "RAID 错误报警", "智能视频分析", "选择超过 %d 小时", "选择超过 %d 个摄像机!",
            "重置分割画面默认值", "全屏", "顺序搜索", "移动搜索", "开始时间或结束时间错误!",
            "确定", "取消", "搜索", "播放", "暂停", "停止", "退出", "保存", "日期", "时间",
            "摄像机", "备份", "音频", "语言", "删除", "错误", "警告", "静音", "音量", "刷新"],
    10003: ["Alarme de Movimento", "Alarme de Bloqueio", "Alarme de Desfoque",
            "Alarme de Movimento da Câmera", "Alarme DI", "Alarme de Erro do HD",
            "Alarme de Desconexão", "Disparo Agendado", "Alarme PIR", "Violação da Câmera",
            "Detecção de Áudio", "HD S.M.A.R.T", "Alarme de Erro RAID",
            "Análise Inteligente de Vídeo", "Selecionado mais de %d horas",
            "Selecione no máximo %d câmeras!", "Restaurar Divisão Padrão", "Tela Cheia",
            "Pesquisa Sequencial", "Pesquisa de Movimento", "Hora de Início ou de Fim Inválida!",
            "OK", "Cancelar", "Pesquisar", "Reproduzir", "Pausar", "Parar", "Sair", "Salvar", "Data",
            "Hora", "Câmera", "Backup", "Áudio", "Idioma", "Excluir", "Erro", "Aviso", "Sem Som",
            "Volume", "Atualizar"],
    10004: ["Alarm Ruchu", "Alarm Zasłonięcia", "Alarm Rozmycia", "Alarm Przesunięcia Kamery",
            "Alarm DI", "Alarm Błędu Dysku", "Alarm Rozłączenia", "Wyzwalanie wg Harmonogramu",
            "Alarm PIR", "Sabotaż Kamery", "Wykrywanie Dźwięku", "Dysk S.M.A.R.T",
            "Alarm Błędu RAID", "Inteligentna Analiza Obrazu", "Wybrano ponad %d godzin",
            "Wybrano ponad %d kamer!", "Przywróć Domyślny Podział", "Pełny Ekran",
            "Wyszukiwanie Sekwencyjne", "Wyszukiwanie Ruchu", "Błędny Czas Początku lub Końca!",
            "OK", "Anuluj", "Szukaj", "Odtwórz", "Pauza", "Stop", "Wyjście", "Zapisz", "Data",
            "Czas", "Kamera", "Kopia Zapasowa", "Dźwięk", "Język", "Usuń", "Błąd", "Ostrzeżenie",
            "Wycisz", "Głośność", "Odśwież"],
    10005: ["Συναγερμός Κίνησης", "Συναγερμός Κάλυψης", "Συναγερμός Θολότητας",
            "Συναγερμός Μετακίνησης Κάμερας", "Συναγερμός DI", "Συναγερμός Σφάλματος Δίσκου",
            "Συναγερμός Αποσύνδεσης", "Ενεργοποίηση Προγράμματος", "Συναγερμός PIR",
            "Παραβίαση Κάμερας", "Ανίχνευση Ήχου", "Δίσκος S.M.A.R.T", "Συναγερμός Σφάλματος RAID",
            "Έξυπνη Ανάλυση Βίντεο", "Επιλέχθηκαν πάνω από %d ώρες",
            "Επιλογή πάνω από %d κάμερες!", "Επαναφορά Προεπιλεγμένης Διαίρεσης", "Πλήρης Οθόνη",
            "Διαδοχική Αναζήτηση", "Αναζήτηση Κίνησης", "Λάθος Ώρα Έναρξης ή Λήξης!",
            "OK", "Άκυρο", "Αναζήτηση", "Αναπαραγωγή", "Παύση", "Διακοπή", "Έξοδος", "Αποθήκευση",
            "Ημερομηνία", "Ώρα", "Κάμερα", "Αντίγραφο Ασφαλείας", "Ήχος", "Γλώσσα", "Διαγραφή",
            "Σφάλμα", "Προειδοποίηση", "Σίγαση", "Ένταση", "Ανανέωση"],
    10006: ["Alarma de Movimiento", "Alarma de Bloqueo", "Alarma de Desenfoque",
            "Alarma de Movimiento de Cámara", "Alarma DI", "Alarma de Error de Disco",
            "Alarma de Desconexión", "Activación Programada", "Alarma PIR", "Sabotaje de Cámara",
            "Detección de Audio", "Disco S.M.A.R.T", "Alarma de Error RAID",
            "Análisis Inteligente de Vídeo", "Seleccionadas más de %d horas",
            "¡Seleccionadas más de %d cámaras!", "Restablecer División Predeterminada",
            "Pantalla Completa", "Búsqueda Secuencial", "Búsqueda de Movimiento",
            "¡Hora de Inicio o de Fin Incorrecta!",
            "Aceptar", "Cancelar", "Buscar", "Reproducir", "Pausa", "Detener", "Salir", "Guardar",
            "Fecha", "Hora", "Cámara", "Copia de Seguridad", "Audio", "Idioma", "Eliminar", "Error",
            "Advertencia", "Silencio", "Volumen", "Actualizar"],
    10007: ["Bewegungsalarm", "Abdeckungsalarm", "Unschärfealarm", "Kameraverschiebungsalarm",
            "DI-Alarm", "Festplattenfehleralarm", "Verbindungsabbruchalarm", "Zeitplanauslöser",
            "PIR-Alarm", "Kamerasabotage", "Audioerkennung", "Festplatte S.M.A.R.T",
            "RAID-Fehleralarm", "Intelligente Videoanalyse", "Mehr als %d Stunden ausgewählt",
            "Mehr als %d Kameras ausgewählt!", "Standardaufteilung wiederherstellen", "Vollbild",
            "Sequenzielle Suche", "Bewegungssuche", "Start- oder Endzeit falsch!",
            "OK", "Abbrechen", "Suchen", "Wiedergabe", "Pause", "Stopp", "Beenden", "Speichern",
            "Datum", "Zeit", "Kamera", "Sicherung", "Audio", "Sprache", "Löschen", "Fehler",
            "Warnung", "Stumm", "Lautstärke", "Aktualisieren"],
    10008: ["Alarm Pohybu", "Alarm Zakrytí", "Alarm Rozmazání", "Alarm Pohnutí Kamery", "Alarm DI",
            "Alarm Chyby Disku", "Alarm Odpojení", "Spuštění Podle Plánu", "Alarm PIR",
            "Sabotáž Kamery", "Detekce Zvuku", "Disk S.M.A.R.T", "Alarm Chyby RAID",
            "Inteligentní Analýza Videa", "Vybráno více než %d hodin", "Vybráno více než %d kamer!",
            "Obnovit Výchozí Rozdělení", "Celá Obrazovka", "Sekvenční Vyhledávání",
            "Vyhledávání Pohybu", "Chybný Čas Začátku nebo Konce!",
            "OK", "Zrušit", "Hledat", "Přehrát", "Pozastavit", "Zastavit", "Konec", "Uložit",
            "Datum", "Čas", "Kamera", "Záloha", "Zvuk", "Jazyk", "Smazat", "Chyba", "Varování",
            "Ztlumit", "Hlasitost", "Obnovit"],
    10009: ["모션 알람", "가림 알람", "흐림 알람", "카메라 이동 알람", "DI 알람", "HDD 오류 알람",
            "연결 끊김 알람", "스케줄 트리거", "PIR 알람", "카메라 훼손", "오디오 감지",
            "HDD S.M.A.R.T", "RAID 오류 알람", "지능형 영상 분석", "%d시간 초과 선택",
            "%d대 초과 카메라 선택!", "분할 화면 기본값 복원", "전체 화면", "순차 검색",
            "모션 검색", "시작 시간 또는 종료 시간 오류!",
            "확인", "취소", "검색", "재생", "일시 정지", "정지", "종료", "저장", "날짜", "시간",
            "카메라", "백업", "오디오", "언어", "삭제", "오류", "경고", "음소거", "볼륨", "새로 고침"],
    10010: ["Тревога движения", "Тревога закрытия", "Тревога размытия", "Тревога смещения камеры",
            "Тревога DI", "Тревога ошибки диска", "Тревога отключения", "Запуск по расписанию",
            "Тревога PIR", "Саботаж камеры", "Обнаружение звука", "Диск S.M.A.R.T",
            "Тревога ошибки RAID", "Интеллектуальный видеоанализ", "Выбрано более %d часов",
            "Выбрано более %d камер!", "Сбросить разделение по умолчанию", "Полный экран",
            "Последовательный поиск", "Поиск движения", "Неверное время начала или окончания!",
            "OK", "Отмена", "Поиск", "Воспроизведение", "Пауза", "Стоп", "Выход", "Сохранить",
            "Дата", "Время", "Камера", "Резервная копия", "Звук", "Язык", "Удалить", "Ошибка",
            "Предупреждение", "Без звука", "Громкость", "Обновить"],
    10011: ["สัญญาณเตือนการเคลื่อนไหว", "สัญญาณเตือนการบดบัง", "สัญญาณเตือนภาพเบลอ",
            "สัญญาณเตือนกล้องถูกเคลื่อนย้าย", "สัญญาณเตือน DI", "สัญญาณเตือนฮาร์ดดิสก์ผิดพลาด",
            "สัญญาณเตือนการขาดการเชื่อมต่อ", "ทริกเกอร์ตามตารางเวลา", "สัญญาณเตือน PIR",
            "การงัดแงะกล้อง", "การตรวจจับเสียง", "ฮาร์ดดิสก์ S.M.A.R.T", "สัญญาณเตือน RAID ผิดพลาด",
            "การวิเคราะห์วิดีโออัจฉริยะ", "เลือกเกิน %d ชั่วโมง", "เลือกกล้องเกิน %d ตัว!",
            "รีเซ็ตการแบ่งหน้าจอเป็นค่าเริ่มต้น", "เต็มจอ", "การค้นหาตามลำดับ",
            "การค้นหาการเคลื่อนไหว", "เวลาเริ่มต้นหรือเวลาสิ้นสุดไม่ถูกต้อง!",
            "ตกลง", "ยกเลิก", "ค้นหา", "เล่น", "หยุดชั่วคราว", "หยุด", "ออก", "บันทึก", "วันที่",
            "เวลา", "กล้อง", "สำรองข้อมูล", "เสียง", "ภาษา", "ลบ", "ข้อผิดพลาด", "คำเตือน",
            "ปิดเสียง", "ระดับเสียง", "รีเฟรช"],
    10012: ["Alarm Pohybu", "Alarm Zakrytia", "Alarm Rozmazania", "Alarm Pohnutia Kamery",
            "Alarm DI", "Alarm Chyby Disku", "Alarm Odpojenia", "Spustenie Podľa Plánu", "Alarm PIR",
            "Sabotáž Kamery", "Detekcia Zvuku", "Disk S.M.A.R.T", "Alarm Chyby RAID",
            "Inteligentná Analýza Videa", "Vybraných viac ako %d hodín",
            "Vybraných viac ako %d kamier!", "Obnoviť Predvolené Rozdelenie", "Celá Obrazovka",
            "Sekvenčné Vyhľadávanie", "Vyhľadávanie Pohybu", "Chybný Čas Začiatku alebo Konca!",
            "OK", "Zrušiť", "Hľadať", "Prehrať", "Pozastaviť", "Zastaviť", "Koniec", "Uložiť",
            "Dátum", "Čas", "Kamera", "Záloha", "Zvuk", "Jazyk", "Odstrániť", "Chyba", "Varovanie",
            "Stlmiť", "Hlasitosť", "Obnoviť"],
}

# Texts the search dialogs ask for, stored after the keys of keys.txt.
DIALOG_KEYS = ["NoSavePath", "Continue", "NoSelReg", "FolderNotFound", "FolderNotMade", "FolderIsFile",
               "FolderNotFullPath"]

DIALOG_TEXTS = {
    10000: ["No availble record space!", "Continue", "Please select detect region!!",
            "This folder does not exist:", "This folder could not be made:",
            "This is a file, not a folder:", "Type the folder's full path, beginning with / or ~:"],
    10001: ["沒有可用的錄影空間!", "繼續", "請選擇偵測區域!!", "此資料夾不存在:", "無法建立此資料夾:",
            "這是檔案,不是資料夾:", "請輸入資料夾的完整路徑,以 / 或 ~ 開頭:"],
    10002: ["没有可用的录像空间!", "继续", "请选择侦测区域!!", "此文件夹不存在:", "无法创建此文件夹:",
            "这是文件,不是文件夹:", "请输入文件夹的完整路径,以 / 或 ~ 开头:"],
    10003: ["Sem espaço de gravação disponível!", "Continuar", "Selecione a região de detecção!!",
            "Esta pasta não existe:", "Não foi possível criar esta pasta:",
            "Isto é um arquivo, não uma pasta:", "Digite o caminho completo da pasta, começando com / ou ~:"],
    10004: ["Brak dostępnego miejsca na nagrania!", "Kontynuuj", "Wybierz obszar detekcji!!",
            "Ten folder nie istnieje:", "Nie można utworzyć tego folderu:",
            "To jest plik, a nie folder:", "Wpisz pełną ścieżkę folderu, zaczynającą się od / lub ~:"],
    10005: ["Δεν υπάρχει διαθέσιμος χώρος εγγραφής!", "Συνέχεια", "Επιλέξτε περιοχή ανίχνευσης!!",
            "Αυτός ο φάκελος δεν υπάρχει:", "Δεν ήταν δυνατή η δημιουργία αυτού του φακέλου:",
            "Αυτό είναι αρχείο, όχι φάκελος:", "Πληκτρολογήστε την πλήρη διαδρομή του φακέλου, που αρχίζει με / ή ~:"],
    10006: ["¡No hay espacio de grabación disponible!", "Continuar", "¡Seleccione la región de detección!",
            "Esta carpeta no existe:", "No se pudo crear esta carpeta:",
            "Esto es un archivo, no una carpeta:", "Escriba la ruta completa de la carpeta, empezando por / o ~:"],
    10007: ["Kein Aufnahmespeicher verfügbar!", "Fortsetzen", "Bitte Erkennungsbereich auswählen!!",
            "Dieser Ordner existiert nicht:", "Dieser Ordner konnte nicht angelegt werden:",
            "Dies ist eine Datei, kein Ordner:", "Geben Sie den vollständigen Pfad des Ordners ein, beginnend mit / oder ~:"],
    10008: ["Není k dispozici místo pro záznam!", "Pokračovat", "Vyberte oblast detekce!!",
            "Tato složka neexistuje:", "Tuto složku nelze vytvořit:",
            "Toto je soubor, ne složka:", "Zadejte úplnou cestu ke složce, začínající / nebo ~:"],
    10009: ["사용 가능한 녹화 공간이 없습니다!", "계속", "감지 영역을 선택하세요!!", "이 폴더가 없습니다:", "이 폴더를 만들 수 없습니다:",
            "폴더가 아니라 파일입니다:", "/ 또는 ~로 시작하는 폴더의 전체 경로를 입력하세요:"],
    10010: ["Нет свободного места для записи!", "Продолжить", "Выберите область обнаружения!!",
            "Эта папка не существует:", "Не удалось создать эту папку:",
            "Это файл, а не папка:", "Введите полный путь к папке, начиная с / или ~:"],
    10011: ["ไม่มีพื้นที่บันทึกที่ใช้ได้!", "ดำเนินการต่อ", "กรุณาเลือกพื้นที่ตรวจจับ!!",
            "ไม่มีโฟลเดอร์นี้:", "ไม่สามารถสร้างโฟลเดอร์นี้ได้:",
            "นี่คือไฟล์ ไม่ใช่โฟลเดอร์:", "พิมพ์พาธเต็มของโฟลเดอร์ โดยขึ้นต้นด้วย / หรือ ~:"],
    10012: ["Nie je k dispozícii miesto na záznam!", "Pokračovať", "Vyberte oblasť detekcie!!",
            "Tento priečinok neexistuje:", "Tento priečinok sa nepodarilo vytvoriť:",
            "Toto je súbor, nie priečinok:", "Zadajte úplnú cestu k priečinku, začínajúcu / alebo ~:"],
}

ACRONYMS = {"NTP", "DST", "UID", "PWD", "IP", "HTTP", "RTSP", "MAC", "DHCP", "DNS", "PPPOE", "PTZ",
            "DI", "DO", "SD", "HD", "HDD", "FPS", "SMTP", "FTP", "TCP", "SSL", "CGI", "DDNS", "IVS",
            "RAID", "ONVIF", "PIR", "AVI", "RTC", "NVR", "SIP", "CRC", "UDMA", "UI", "IE", "PB",
            "CH", "ID", "DIV", "SMART", "RPB", "DHCPD", "UPNP", "MS", "PW"}
WORDS = {"Sel": "Select", "Err": "Error", "Tm": "Time", "Cam": "Camera", "Desc": "Description",
         "Msg": "Message", "Config": "Configuration", "Info": "Information", "Param": "Parameter",
         "Img": "Image", "Sch": "Schedule", "Pre": "Previous", "Grp": "Group", "Div": "Division",
         "Lv": "Level", "Ct": "Count", "Desti": "Destination", "Enpty": "Empty",
         "Netowrk": "Network", "Confilt": "Conflict", "Cofirm": "Confirm", "Shaow": "Shadow",
         "Vertica": "Vertical", "Seach": "Search", "Unknow": "Unknown", "Uis": "UI",
         "Dispmode": "Display Mode", "Keyin": "Key In", "Addr": "Address", "Rec": "Record",
         "Sys": "System", "Pls": "Please", "Pw": "Password", "Pwd": "Password", "Uid": "User ID",
         "Settoopen": "Set to Open", "Settoclose": "Set to Close", "Switchto": "Switch to",
         "Saveas": "Save As", "Emap": "E-Map", "Backuping": "Backing Up"}
DAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]


def english(key):
    m = re.fullmatch(r"Week(S?)(\d)", key)
    if m:
        day = DAYS[int(m.group(2))]
        return day[:3] if m.group(1) else day
    m = re.fullmatch(r"Timezone(\d+)", key)
    if m:
        return "Time Zone %d" % int(m.group(1))
    words = []
    for part in key.replace("-", "_").split("_"):
        if not part:
            continue
        if part.upper() in ACRONYMS and part.isupper():
            words.append(part)
            continue
        if part.isupper() and len(part) > 1:
            words.append(WORDS.get(part.capitalize(), part.lower()))
            continue
        for w in re.findall(r"[A-Z]+(?![a-z])|[A-Z]?[a-z]+|\d+", part):
            if w.isupper() and w in ACRONYMS:
                words.append(w)
            else:
                words.append(WORDS.get(w.capitalize(), w))
    text = " ".join(words)
    return text[:1].upper() + text[1:]


def main():
    with open(os.path.join(HERE, "keys.txt"), encoding="utf-8") as f:
        keys = [k.strip() for k in f if k.strip()]
    assert len(keys) == 721, len(keys)
    english_texts = {k: english(k) for k in keys}
    english_texts.update(zip(TRANSLATED, TEXTS[10000]))
    qrc = ['<RCC>', '  <qresource prefix="/sarnoth/lang">']
    for lang_id, name, own, eng, font in LANGS:
        own_texts = dict(zip(TRANSLATED, TEXTS[lang_id]))
        lines = ["<root>",
                 "  <Font Name=%s/>" % quoteattr(font),
                 "  <LanguageName str=%s/>" % quoteattr(own),
                 "  <LanguageNameEng str=%s/>" % quoteattr(eng)]
        for index, key in enumerate(keys):
            element = "Display" if lang_id == 10009 and index == 467 else key
            text = own_texts.get(key, english_texts[key])
            lines.append("  <%s str=%s/>" % (element, quoteattr(text)))
        for key, text in zip(DIALOG_KEYS, DIALOG_TEXTS[lang_id]):
            lines.append("  <%s str=%s/>" % (key, quoteattr(text)))
        lines.append("</root>")
        data = ("\r\n".join(lines) + "\r\n").encode("utf-16-le")
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(b"\xff\xfe" + data)
        qrc.append('    <file alias="%d.xml">%s</file>' % (lang_id, name))
    qrc += ['  </qresource>', '</RCC>', '']
    with open(os.path.join(HERE, "lang.qrc"), "w", encoding="utf-8") as f:
        f.write("\n".join(qrc))


if __name__ == "__main__":
    main()
