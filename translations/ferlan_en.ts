<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>TFormAbout</name>
    <message>
        <source>О программе...</source>
        <translation>About Ferlan</translation>
    </message>
    <message>
        <source>Ферлан</source>
        <translation>Ferlan</translation>
    </message>
    <message>
        <source>Версия 3.3</source>
        <translation>Version 3.3</translation>
    </message>
    <message>
        <source>Вопросы направляйте разработчикам</source>
        <translation>Please send questions to the developers</translation>
    </message>
    <message>
        <source>Свободная программа:
GNU General Public License версии 3
или более поздней (GPL-3.0-or-later).</source>
        <translation>Free software:
GNU General Public License version 3
or later (GPL-3.0-or-later).</translation>
    </message>
</context>
<context>
    <name>TFormChart</name>
    <message>
        <source>График</source>
        <translation>Chart</translation>
    </message>
    <message>
        <source>Сохранить CSV…</source>
        <translation>Save CSV…</translation>
    </message>
    <message>
        <source>Тепловыделение</source>
        <translation>Heat release</translation>
    </message>
    <message>
        <source>Ячейка не выбрана: щелкните по полю в виде сбоку, сверху или спереди</source>
        <translation>No cell chosen: click the field in the side, top or front view</translation>
    </message>
    <message>
        <source>Ячейка x=%1; y=%2; z=%3 · итераций: %4</source>
        <translation>Cell x=%1; y=%2; z=%3 · iterations: %4</translation>
    </message>
    <message>
        <source>История ячейки…</source>
        <translation>Cell history…</translation>
    </message>
    <message>
        <source>Тепловыделение…</source>
        <translation>Heat release…</translation>
    </message>
    <message>
        <source>Датчики…</source>
        <translation>Devices…</translation>
    </message>
    <message>
        <source>Датчики</source>
        <translation>Devices</translation>
    </message>
</context>
<context>
    <name>TFormMain</name>
    <message>
        <source>Пропущены строки, значения которых не преобразуются (строка: текст): %1</source>
        <translation>Lines skipped because their values do not convert (line: text): %1</translation>
    </message>
    <message>
        <source>Новый проект</source>
        <translation>New project</translation>
    </message>
    <message>
        <source>Открыть проект</source>
        <translation>Open project…</translation>
    </message>
    <message>
        <source>Сохранить проект</source>
        <translation>Save project…</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Новый расчет</source>
        <translation>New calculation</translation>
    </message>
    <message>
        <source>Расчет</source>
        <translation>Calculation</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Показ границ</source>
        <translation>Show bounds</translation>
    </message>
    <message>
        <source>Показ источников</source>
        <translation>Show sources</translation>
    </message>
    <message>
        <source>Поле скоростей</source>
        <translation>Velocity field</translation>
    </message>
    <message>
        <source>Поле давлений</source>
        <translation>Pressure field</translation>
    </message>
    <message>
        <source>Поле температур</source>
        <translation>Temperature field</translation>
    </message>
    <message>
        <source>Панорама</source>
        <translation>Panorama</translation>
    </message>
    <message>
        <source>Слой</source>
        <translation>Layer</translation>
    </message>
    <message>
        <source>Следующий слой</source>
        <translation>Next layer</translation>
    </message>
    <message>
        <source>Предыдущий слой</source>
        <translation>Previous layer</translation>
    </message>
    <message>
        <source>Углубиться</source>
        <translation>Move in</translation>
    </message>
    <message>
        <source>Отдалиться</source>
        <translation>Move out</translation>
    </message>
    <message>
        <source>Поджечь</source>
        <translation>Ignite</translation>
    </message>
    <message>
        <source>Каждая итерация</source>
        <translation>Every iteration</translation>
    </message>
    <message>
        <source>Редактор плана</source>
        <translation>Plan editor</translation>
    </message>
    <message>
        <source>Автомасштаб</source>
        <translation>Auto scale</translation>
    </message>
    <message>
        <source>Заливка слоя</source>
        <translation>Fill layer</translation>
    </message>
    <message>
        <source>Вписать</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>Показ стен</source>
        <translation>Show walls</translation>
    </message>
    <message>
        <source>Подпись изображения</source>
        <translation>Picture caption</translation>
    </message>
    <message>
        <source>График</source>
        <translation>Chart</translation>
    </message>
    <message>
        <source>Сохранить изображение…</source>
        <translation>Save picture…</translation>
    </message>
    <message>
        <source>Экспорт полей (VTK)…</source>
        <translation>Export fields (VTK)…</translation>
    </message>
    <message>
        <source>Кисть</source>
        <translation>Brush</translation>
    </message>
    <message>
        <source>Линия</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Прямоугольник</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>Рамка</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>Все слои</source>
        <translation>All layers</translation>
    </message>
    <message>
        <source>Копировать слой</source>
        <translation>Copy layer</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Подложка…</source>
        <translation>Underlay…</translation>
    </message>
    <message>
        <source>Убрать подложку</source>
        <translation>Remove underlay</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Установка стенок</source>
        <translation>Place walls</translation>
    </message>
    <message>
        <source>Установка стенки</source>
        <translation>Place a wall</translation>
    </message>
    <message>
        <source>Источник вправо</source>
        <translation>Source to the right</translation>
    </message>
    <message>
        <source>Установка источника вправо</source>
        <translation>Place a source blowing to the right</translation>
    </message>
    <message>
        <source>Источник влево</source>
        <translation>Source to the left</translation>
    </message>
    <message>
        <source>Установка источника влево</source>
        <translation>Place a source blowing to the left</translation>
    </message>
    <message>
        <source>Источник вверх</source>
        <translation>Source upwards</translation>
    </message>
    <message>
        <source>Установка источника вверх</source>
        <translation>Place a source blowing upwards</translation>
    </message>
    <message>
        <source>Источник вниз</source>
        <translation>Source downwards</translation>
    </message>
    <message>
        <source>Установка источника вниз</source>
        <translation>Place a source blowing downwards</translation>
    </message>
    <message>
        <source>Источник температуры</source>
        <translation>Heat source</translation>
    </message>
    <message>
        <source>Установка источника температуры</source>
        <translation>Place a heat source</translation>
    </message>
    <message>
        <source>Вид сбоку</source>
        <translation>Side view</translation>
    </message>
    <message>
        <source>Вид сверху</source>
        <translation>Top view</translation>
    </message>
    <message>
        <source>Вид спереди</source>
        <translation>Front view</translation>
    </message>
    <message>
        <source>Вид со стороны</source>
        <translation>Free view</translation>
    </message>
    <message>
        <source>Поля U и P</source>
        <translation>Fields U and P</translation>
    </message>
    <message>
        <source>Поля U и T</source>
        <translation>Fields U and T</translation>
    </message>
    <message>
        <source>Остановка</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Файлы проектов (*.zvp)</source>
        <translation>Project files (*.zvp)</translation>
    </message>
    <message>
        <source>Все файлы (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>Сохранить изображение</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>Изображения PNG (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>Экспорт полей (VTK)</source>
        <translation>Export fields (VTK)</translation>
    </message>
    <message>
        <source>Файлы VTK (*.vti)</source>
        <translation>VTK files (*.vti)</translation>
    </message>
    <message>
        <source>Сохранить CSV</source>
        <translation>Save CSV</translation>
    </message>
    <message>
        <source>Таблицы CSV (*.csv)</source>
        <translation>CSV tables (*.csv)</translation>
    </message>
    <message>
        <source>Ферлан</source>
        <translation>Ferlan</translation>
    </message>
    <message>
        <source>Ферлан. Версия 3.3</source>
        <translation>Ferlan. Version 3.3</translation>
    </message>
    <message>
        <source>Подложка</source>
        <translation>Underlay</translation>
    </message>
    <message>
        <source>PNG, JPEG (*.png *.jpg *.jpeg);;Все файлы (*)</source>
        <translation>PNG, JPEG (*.png *.jpg *.jpeg);;All files (*)</translation>
    </message>
    <message>
        <source>Проект</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>План</source>
        <translation>Plan</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Справка</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Поле</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source> Сетка </source>
        <translation> Grid </translation>
    </message>
    <message>
        <source>Высота</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>Ширина</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>Глубина</source>
        <translation>Depth</translation>
    </message>
    <message>
        <source> Параметры расчета </source>
        <translation> Calculation </translation>
    </message>
    <message>
        <source>Шаг по времени</source>
        <translation>Time step</translation>
    </message>
    <message>
        <source> Горение </source>
        <translation> Burning </translation>
    </message>
    <message>
        <source>Пиковая подача топлива</source>
        <translation>Peak fuel supply</translation>
    </message>
    <message>
        <source>Рост (t²)</source>
        <translation>Growth (t²)</translation>
    </message>
    <message>
        <source>Конец горения</source>
        <translation>End of burning</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Слои с</source>
        <translation>Layers from</translation>
    </message>
    <message>
        <source>по</source>
        <translation>to</translation>
    </message>
    <message>
        <source>Слой %1 = %2 из %3</source>
        <translation>Layer %1 = %2 of %3</translation>
    </message>
    <message>
        <source>Слои %1 = %2…%3</source>
        <translation>Layers %1 = %2…%3</translation>
    </message>
    <message>
        <source>Не удалось прочитать рисунок %1</source>
        <translation>Could not read the picture %1</translation>
    </message>
    <message>
        <source>без имени</source>
        <translation>untitled</translation>
    </message>
    <message>
        <source>Сохранить изменения в проекте %1?</source>
        <translation>Save the changes to the project %1?</translation>
    </message>
    <message>
        <source>Не удалось получить изображение поля</source>
        <translation>Could not take the picture of the field</translation>
    </message>
    <message>
        <source>Поля не показаны</source>
        <translation>No fields shown</translation>
    </message>
    <message>
        <source>Поле </source>
        <translation>Field </translation>
    </message>
    <message>
        <source>Итерация %1</source>
        <translation>Iteration %1</translation>
    </message>
    <message>
        <source>Слой %1 = %2</source>
        <translation>Layer %1 = %2</translation>
    </message>
    <message>
        <source>Подготовка сетки %1 × %2 × %3…</source>
        <translation>Preparing the grid %1 × %2 × %3…</translation>
    </message>
    <message>
        <source>Изменено и ещё не применено</source>
        <translation>Changed and not yet applied</translation>
    </message>
    <message>
        <source>Версия 3.7</source>
        <translation>Version 3.7</translation>
    </message>
    <message>
        <source>Открыть проект</source>
        <comment>dialog title</comment>
        <translation>Open project</translation>
    </message>
    <message>
        <source>Сохранить состояние…</source>
        <translation>Save state…</translation>
    </message>
    <message>
        <source>Открыть состояние…</source>
        <translation>Open state…</translation>
    </message>
    <message>
        <source>Состояние расчета (*.zvs)</source>
        <translation>Calculation states (*.zvs)</translation>
    </message>
    <message>
        <source>Открыть состояние</source>
        <comment>dialog title</comment>
        <translation>Open state</translation>
    </message>
    <message>
        <source>Сохранить состояние</source>
        <comment>dialog title</comment>
        <translation>Save state</translation>
    </message>
    <message>
        <source>Открыть состояние</source>
        <translation>Open state</translation>
    </message>
    <message>
        <source>Восстановить расчёт, прерванный %1?</source>
        <translation>Restore the calculation interrupted on %1?</translation>
    </message>
    <message>
        <source>Сохранить проект</source>
        <comment>dialog title</comment>
        <translation>Save project</translation>
    </message>
    <message>
        <source>Ферлан. Версия 3.7</source>
        <translation>Ferlan. Version 3.7</translation>
    </message>
    <message>
        <source> (с ребра)</source>
        <translation> (edge-on)</translation>
    </message>
    <message>
        <source>остановлен событием %1 после итерации %2</source>
        <translation>stopped by event %1 after iteration %2</translation>
    </message>
    <message>
        <source>датчик %1 сработал после итерации %2 (t = %3)</source>
        <translation>device %1 tripped after iteration %2 (t = %3)</translation>
    </message>
    <message>
        <source>событие %1 произошло после итерации %2 (t = %3)</source>
        <translation>event %1 happened after iteration %2 (t = %3)</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Изменить</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Датчики</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Величина</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>Место</source>
        <translation>Place</translation>
    </message>
    <message>
        <source>Значение</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Уставка</source>
        <translation>Setpoint</translation>
    </message>
    <message>
        <source>Состояние</source>
        <translation>State</translation>
    </message>
    <message>
        <source>События</source>
        <translation>Events</translation>
    </message>
    <message>
        <source>№</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Событие</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>не число</source>
        <translation>not a number</translation>
    </message>
    <message>
        <source>(запаздывание %1)</source>
        <translation>(lag %1)</translation>
    </message>
    <message>
        <source>сработал, t = %1</source>
        <translation>tripped, t = %1</translation>
    </message>
    <message>
        <source>ждёт</source>
        <translation>waiting</translation>
    </message>
    <message>
        <source>произошло</source>
        <translation>happened</translation>
    </message>
    <message>
        <source>Выберите строку в таблице.</source>
        <translation>Select a row of the table.</translation>
    </message>
    <message>
        <source>Показ датчиков</source>
        <translation>Show devices</translation>
    </message>
    <message>
        <source>Датчик</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Имя датчика:</source>
        <translation>Device name:</translation>
    </message>
    <message>
        <source>вне сетки</source>
        <translation>outside the grid</translation>
    </message>
    <message>
        <source>Проём наружу</source>
        <translation>Opening to the outside</translation>
    </message>
    <message>
        <source>Установка проёма наружу</source>
        <translation>Place an opening to the outside</translation>
    </message>
    <message>
        <source>%1 · x=%2; h=%3; z=%4 м</source>
        <translation>%1 · x=%2; h=%3; z=%4 m</translation>
    </message>
    <message>
        <source>Поле дыма</source>
        <translation>Smoke field</translation>
    </message>
    <message>
        <source>t = %1 с · Q = %2 кВт · ×%3</source>
        <translation>t = %1 s · Q = %2 kW · ×%3</translation>
    </message>
    <message>
        <source>шагов: %1</source>
        <translation>steps: %1</translation>
    </message>
    <message>
        <source>T = %1 °C; u = (%2; %3; %4) м/с; дым = %5 мг/м³</source>
        <translation>T = %1 °C; u = (%2; %3; %4) m/s; smoke = %5 mg/m³</translation>
    </message>
    <message>
        <source>p = %1 Па; </source>
        <translation>p = %1 Pa; </translation>
    </message>
    <message>
        <source>Модель СИ</source>
        <translation>SI model</translation>
    </message>
    <message>
        <source>U, м/с</source>
        <translation>U, m/s</translation>
    </message>
    <message>
        <source>P, Па</source>
        <translation>P, Pa</translation>
    </message>
    <message>
        <source>T, °C</source>
        <translation>T, °C</translation>
    </message>
    <message>
        <source>дым, мг/м³</source>
        <translation>smoke, mg/m³</translation>
    </message>
    <message>
        <source>Шаг %1</source>
        <translation>Step %1</translation>
    </message>
    <message>
        <source>t = %1 с</source>
        <translation>t = %1 s</translation>
    </message>
    <message>
        <source>Тепловыделение, кВт (t, с)</source>
        <translation>Heat release, kW (t, s)</translation>
    </message>
    <message>
        <source>Баланс энергии: ошибка %1 кДж из %2 кДж</source>
        <translation>Energy budget: error %1 kJ of %2 kJ</translation>
    </message>
    <message>
        <source>Поля модели СИ перестали быть конечными на шаге %1, t = %2 с</source>
        <translation>The SI model&apos;s fields stopped being finite at step %1, t = %2 s</translation>
    </message>
    <message>
        <source>Состояние расчета модели СИ в окне не сохраняется; его сохраняет ferlan-batch --checkpoint</source>
        <translation>The window does not save the state of an SI model&apos;s calculation; ferlan-batch --checkpoint saves it</translation>
    </message>
    <message>
        <source>Датчик %1 читает поле %2, которого нет в модели СИ.</source>
        <translation>The device %1 reads the field %2, which the SI model does not have.</translation>
    </message>
</context>
<context>
    <name>TLegend</name>
    <message>
        <source>макс </source>
        <translation>max </translation>
    </message>
    <message>
        <source>мин </source>
        <translation>min </translation>
    </message>
    <message>
        <source>переполнение</source>
        <translation>overflow</translation>
    </message>
    <message>
        <source>%1 м</source>
        <translation>%1 m</translation>
    </message>
    <message>
        <source>СИ</source>
        <translation>SI</translation>
    </message>
    <message>
        <source>°C</source>
        <translation>°C</translation>
    </message>
    <message>
        <source>Па</source>
        <translation>Pa</translation>
    </message>
</context>
<context>
    <name>TMessage</name>
    <message>
        <source>Не удалось записать файл</source>
        <translation>Cannot write the file</translation>
    </message>
    <message>
        <source>Не удалось записать файл &quot;%1&quot;: %2</source>
        <translation>Cannot write &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Не удалось записать файл проекта</source>
        <translation>Cannot write the project file</translation>
    </message>
    <message>
        <source>Не удалось открыть файл &quot;%1&quot;: %2</source>
        <translation>Cannot open &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл &quot;%1&quot;: %2</source>
        <translation>Cannot read &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл проекта</source>
        <translation>Cannot read the project file</translation>
    </message>
    <message>
        <source>Не удалось создать файл &quot;%1&quot;: %2</source>
        <translation>Cannot write &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Недопустимый шаг ячеек %1 (нужно положительное число)</source>
        <translation>Invalid cell step %1 (a positive number is needed)</translation>
    </message>
    <message>
        <source>Сетка %1 × %2 × %3 не создана: недостаточно памяти</source>
        <translation>Grid %1 x %2 x %3 not created: not enough memory</translation>
    </message>
    <message>
        <source>Сетка %1 × %2 × %3 не создана: недостаточно памяти (нужно %4 ГБ, доступно %5 ГБ)</source>
        <translation>Grid %1 x %2 x %3 not created: not enough memory (%4 GiB needed, %5 GiB available)</translation>
    </message>
    <message>
        <source>Сетка %1 × %2 × %3 не создана: размер по каждой оси должен быть от 1 до %4</source>
        <translation>Grid %1 x %2 x %3 not created: each size must lie from 1 to %4</translation>
    </message>
    <message>
        <source>Сетка не задана, сохранять нечего</source>
        <translation>No grid, nothing to save</translation>
    </message>
    <message>
        <source>Строка %1: %2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <source>Файл &quot;%1&quot; не является обычным файлом</source>
        <translation>&apos;%1&apos; is not a regular file</translation>
    </message>
    <message>
        <source>Файл &quot;%1&quot; не является файлом состояния</source>
        <translation>&apos;%1&apos;: not a state file</translation>
    </message>
    <message>
        <source>Файл &quot;%1&quot; уже записан</source>
        <translation>&apos;%1&apos; is written already</translation>
    </message>
    <message>
        <source>Файл &quot;%1&quot;, строка %2: %3</source>
        <translation>File &quot;%1&quot;, line %2: %3</translation>
    </message>
    <message>
        <source>Файл &quot;%1&quot;: %2</source>
        <translation>File &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>Файл состояния &quot;%1&quot;: версия формата %2, программа читает версию %3</source>
        <translation>&apos;%1&apos;: a state file of format version %2, this program reads version %3</translation>
    </message>
    <message>
        <source>Файл состояния &quot;%1&quot;: недопустимые значения (%2)</source>
        <translation>&apos;%1&apos;: the state file holds impossible values: %2</translation>
    </message>
    <message>
        <source>Файл состояния &quot;%1&quot;: размеры не сходятся (%2)</source>
        <translation>&apos;%1&apos;: the state file&apos;s sizes are wrong: %2</translation>
    </message>
    <message>
        <source>Файл состояния &quot;%1&quot;: файл обрезан</source>
        <translation>&apos;%1&apos;: the state file is cut short</translation>
    </message>
    <message>
        <source>Файл состояния &quot;%1&quot;: файл повреждён: блок %2 не сходится с контрольной суммой</source>
        <translation>&apos;%1&apos;: the state file is damaged: block %2 fails its checksum</translation>
    </message>
    <message>
        <source>Ячейка x=%1; y=%2; z=%3 вне сетки %4 × %5 × %6</source>
        <translation>Cell x=%1; y=%2; z=%3 lies outside the grid %4 x %5 x %6</translation>
    </message>
    <message>
        <source>не файл проекта</source>
        <translation>not a project file</translation>
    </message>
    <message>
        <source>недопустимое значение %1 = %2 (допустимо от %3 до %4)</source>
        <translation>%1 = %2 is out of range (%3 to %4)</translation>
    </message>
    <message>
        <source>слой %1 вне сетки (допустимо от 1 до %2)</source>
        <translation>layer %1 lies outside the grid (1 to %2)</translation>
    </message>
    <message>
        <source>строка длиннее %1 МБ, это не файл проекта</source>
        <translation>a line longer than %1 MB: not a project file</translation>
    </message>
    <message>
        <source>&quot;%1&quot; не задаёт слой: нужен номер слоя от 1 до %2</source>
        <translation>&apos;%1&apos; names no layer: a layer number from 1 to %2 is needed</translation>
    </message>
    <message>
        <source>строка датчика &quot;%1&quot; не по образцу: ИМЯ ВЕЛИЧИНА I J K или ИМЯ ВЕЛИЧИНА I1 J1 K1 I2 J2 K2 СТАТИСТИКА, затем [trip V up|down] [lag TAU]</source>
        <translation>the device line &apos;%1&apos; does not read NAME QUANTITY I J K or NAME QUANTITY I1 J1 K1 I2 J2 K2 STAT, then [trip V up|down] [lag TAU]</translation>
    </message>
    <message>
        <source>недопустимое имя датчика &quot;%1&quot;: нужно от 1 до 32 латинских букв, цифр и знаков _ - .</source>
        <translation>the device name &apos;%1&apos; is not 1 to 32 ASCII letters, digits, &apos;_&apos;, &apos;-&apos; and &apos;.&apos;</translation>
    </message>
    <message>
        <source>датчик &quot;%1&quot; уже задан</source>
        <translation>the device &apos;%1&apos; is given twice</translation>
    </message>
    <message>
        <source>неизвестная величина датчика &quot;%1&quot; (допустимо: U1 U2 U3 P Rho T Fuel layer upper)</source>
        <translation>&apos;%1&apos; is no device quantity (U1 U2 U3 P Rho T Fuel layer upper)</translation>
    </message>
    <message>
        <source>неизвестная статистика &quot;%1&quot; (допустимо: max min mean sum)</source>
        <translation>&apos;%1&apos; is no statistic of a box (max min mean sum)</translation>
    </message>
    <message>
        <source>датчик &quot;%1&quot;: нужно I1 ≤ I2, J1 ≤ J2, K1 ≤ K2, а для layer и upper столбец I1 = I2, K1 = K2, J1 &lt; J2 без статистики</source>
        <translation>the device &apos;%1&apos; needs I1 &lt;= I2, J1 &lt;= J2 and K1 &lt;= K2, and for layer and upper a column with I1 = I2, K1 = K2, J1 &lt; J2 and no STAT</translation>
    </message>
    <message>
        <source>&quot;%1&quot; не число</source>
        <translation>&apos;%1&apos; is not a number</translation>
    </message>
    <message>
        <source>постоянная lag %1 должна быть больше 0</source>
        <translation>the lag %1 must be above 0</translation>
    </message>
    <message>
        <source>датчик &quot;%1&quot;: ячейки вне сетки %2 × %3 × %4</source>
        <translation>the device &apos;%1&apos; has cells outside the grid %2 x %3 x %4</translation>
    </message>
    <message>
        <source>строка события &quot;%1&quot; не по образцу: at ВРЕМЯ или on ИМЯ, затем code C I1 J1 K1 I2 J2 K2, open I1 J1 K1 I2 J2 K2, wall I1 J1 K1 I2 J2 K2, fire-stop или stop</source>
        <translation>the event line &apos;%1&apos; does not read at TIME or on NAME, then code C I1 J1 K1 I2 J2 K2, open I1 J1 K1 I2 J2 K2, wall I1 J1 K1 I2 J2 K2, fire-stop or stop</translation>
    </message>
    <message>
        <source>событие ждёт неизвестный датчик &quot;%1&quot;</source>
        <translation>the event waits for an unknown device &apos;%1&apos;</translation>
    </message>
    <message>
        <source>строка события &quot;%1&quot;: нужно I1 ≤ I2, J1 ≤ J2, K1 ≤ K2</source>
        <translation>the event line &apos;%1&apos; needs I1 &lt;= I2, J1 &lt;= J2 and K1 &lt;= K2</translation>
    </message>
    <message>
        <source>ячейки события вне сетки %1 × %2 × %3</source>
        <translation>the event&apos;s cells lie outside the grid %1 x %2 x %3</translation>
    </message>
    <message>
        <source>код ячейки %1 вне 0..255</source>
        <translation>the cell code %1 lies outside 0 to 255</translation>
    </message>
</context>
<context>
    <name>TModelSettings</name>
    <message>
        <source>Размер ячейки, м</source>
        <translation>Cell size, m</translation>
    </message>
    <message>
        <source>больше 0</source>
        <translation>above 0</translation>
    </message>
    <message>
        <source>Температура окружающей среды, °C</source>
        <translation>Ambient temperature, °C</translation>
    </message>
    <message>
        <source>выше −273,15</source>
        <translation>above −273.15</translation>
    </message>
    <message>
        <source>Доля излучения</source>
        <translation>Radiative fraction</translation>
    </message>
    <message>
        <source>от 0 до 1</source>
        <translation>0 to 1</translation>
    </message>
    <message>
        <source>Выход сажи</source>
        <translation>Soot yield</translation>
    </message>
    <message>
        <source>не меньше 0</source>
        <translation>0 or more</translation>
    </message>
    <message>
        <source>Скорость притока, м/с</source>
        <translation>Supply speed, m/s</translation>
    </message>
    <message>
        <source>кВт</source>
        <translation>kW</translation>
    </message>
    <message>
        <source>кВт/с²</source>
        <translation>kW/s²</translation>
    </message>
    <message>
        <source>с</source>
        <translation>s</translation>
    </message>
    <message>
        <source>Модель</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Классическая</source>
        <translation>Classic</translation>
    </message>
    <message>
        <source>Физическая (СИ)</source>
        <translation>Physical (SI)</translation>
    </message>
    <message>
        <source> Физическая модель (СИ) </source>
        <translation> Physical model (SI) </translation>
    </message>
    <message>
        <source>Класс роста (t²)</source>
        <translation>Growth class (t²)</translation>
    </message>
    <message>
        <source>другой</source>
        <translation>other</translation>
    </message>
    <message>
        <source>%1: %2 — недопустимое значение (%3)</source>
        <translation>%1: %2 is not allowed (%3)</translation>
    </message>
    <message>
        <source>медленный</source>
        <translation>slow</translation>
    </message>
    <message>
        <source>средний</source>
        <translation>medium</translation>
    </message>
    <message>
        <source>быстрый</source>
        <translation>fast</translation>
    </message>
    <message>
        <source>сверхбыстрый</source>
        <translation>ultra-fast</translation>
    </message>
</context>
<context>
    <name>TNumberText</name>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; is not a valid integer value</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid floating point value</source>
        <translation>&apos;%1&apos; is not a valid floating point value</translation>
    </message>
</context>
<context>
    <name>TPlanEditor</name>
    <message>
        <source>Кисть</source>
        <translation>Brush</translation>
    </message>
    <message>
        <source>Линия</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Прямоугольник</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>Рамка</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>Копировать слой</source>
        <translation>Copy layer</translation>
    </message>
</context>
<context>
    <name>TRunText</name>
    <message>
        <source>. Уменьшите шаг по времени (сейчас </source>
        <translation>. Take a smaller time step (now </translation>
    </message>
    <message>
        <source>Переполнение на итерации </source>
        <translation>Overflow at iteration </translation>
    </message>
    <message>
        <source> в ячейке </source>
        <translation> in cell </translation>
    </message>
    <message>
        <source>Итерация </source>
        <translation>Iteration </translation>
    </message>
    <message>
        <source> ит/с</source>
        <translation> it/s</translation>
    </message>
</context>
</TS>
