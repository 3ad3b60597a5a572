// Every text the model writes into the protocol, each kept once. Placeholders: %d signed,
// %u unsigned, %s text.
#pragma once

#include "protocol/Cp1251.h"

namespace vantrel::msg {

// Run lines, indexed by automaton 0..2.
inline constexpr Fmt kRunStarted[3] = {MakeFmt("Автомат A0 запущен в состоянии %d с событием %s"),
                                       MakeFmt("Автомат A1 запущен в состоянии %d с событием %s"),
                                       MakeFmt("Автомат A2 запущен в состоянии %d с событием %s")};
// The first %d takes the state left and the second the state entered, because AppendLine fills
// placeholders strictly in argument order: values 1, 3 read as a move from 1 to 3. The two kinds
// are equal, so the compile-time check of the English table cannot notice a swap.
inline constexpr Fmt kRunMoved[3] = {MakeFmt("Автомат A0 перешёл из состояния %d в состояние %d"),
                                     MakeFmt("Автомат A1 перешёл из состояния %d в состояние %d"),
                                     MakeFmt("Автомат A2 перешёл из состояния %d в состояние %d")};
// Takes a single state, where kRunMoved takes two. Like the other run lines it must begin with the
// automaton's digit right after "Автомат A" and a space after that, or ClassifyLine no longer
// takes it for a run line.
inline constexpr Fmt kRunKept[3] = {MakeFmt("Автомат A0 сохранил состояние %d"),
                                    MakeFmt("Автомат A1 сохранил состояние %d"),
                                    MakeFmt("Автомат A2 сохранил состояние %d")};
inline constexpr Fmt kRunFinished[3] = {MakeFmt("Автомат A0 завершил работу в состоянии %d"),
                                        MakeFmt("Автомат A1 завершил работу в состоянии %d"),
                                        MakeFmt("Автомат A2 завершил работу в состоянии %d")};

// Controller A0.
namespace a0 {
// Controller notes stand at 1 + 3 = 4 spaces, the same indent as the run lines of A1 and A2.
// ClassifyLine separates them by the first letter, so a text here must begin with x or z to count
// as kA0.
inline constexpr Fmt x1_0 =
    MakeFmt("x1_0: Кабина лифта находится на втором (базовом) этаже? - вернул %d");
inline constexpr Fmt x2_0 = MakeFmt("x2_0: Нужно ли открыть двери на текущем этаже? - вернул %d");
inline constexpr Fmt x2_1 =
    MakeFmt("x2_1: Поступили ли новые вызовы (на предыдущем шаге)? - вернул %d");
inline constexpr Fmt x3_0 = MakeFmt("x3_0: Значение индикатора - \"NEUTRAL\" - вернул %d");
// Two texts share the name x3_1 and differ in the quoted value; each is its own constant because
// the English table finds a text by the address of its Fmt.
inline constexpr Fmt x3_1Up = MakeFmt("x3_1: Значение индикатора - \"GOINGUP\" - вернул %d");
inline constexpr Fmt x3_1Down = MakeFmt("x3_1: Значение индикатора - \"GOINGDOWN\" - вернул %d");
inline constexpr Fmt x5_0 = MakeFmt("x5_0: Таймер бездействия сработал? - вернул %d");
inline constexpr Fmt z1_0 = MakeFmt("z1_0: Установить значение счётчика этажей равное 2");
inline constexpr Fmt z1_1 = MakeFmt("z1_1: Увеличить значение счётчика этажей на 1");
inline constexpr Fmt z1_2 = MakeFmt("z1_2: Уменьшить значение счётчика этажей на 1");
inline constexpr Fmt z2_0 = MakeFmt("z2_0: Обнулить хранилище вызовов");
inline constexpr Fmt z2_1 = MakeFmt("z2_1: Отметить в хранилище обработку текущего вызова");
inline constexpr Fmt z3_0 = MakeFmt("z3_0: Установить значение \"NEUTRAL\"");
inline constexpr Fmt z3_1 = MakeFmt("z3_1: Изменить значение, сообразно текущей ситуации");
inline constexpr Fmt z3_2 = MakeFmt("z3_2: Направить лифт на второй (базовый) этаж");
// Needs two numbers, one for the parentheses and one for the end: 5, 5 gives "z4_0(5): ... равное
// 5". With one number the second place stays empty.
inline constexpr Fmt z4_0 = MakeFmt("z4_0(%d): Установить значение таймера равное %d");
inline constexpr Fmt z5_0 = MakeFmt("z5_0: Выключить таймер бездействия");
inline constexpr Fmt z5_1 = MakeFmt("z5_1: Включить таймер бездействия");
inline constexpr Fmt z5_2 = MakeFmt("z5_2: Выключить таймер бездействия, если он не сработал");
}  // namespace a0

// Cabin drive A1 ("двидения" is the program's own spelling).
namespace a1 {
// Names such as z1_0 occur in a0, a1 and a2 alike, so a name does not tell whose line it is. At 4
// + 3 = 7 spaces ClassifyLine goes by the nested automaton of the last run line it saw.
inline constexpr Fmt x1_1 =
    MakeFmt("x1_1: Кабина достаточно разогнана для двидения вверх? - вернул %d");
inline constexpr Fmt x1_2 =
    MakeFmt("x1_2: Кабина достаточно разогнана для движения вниз? - вернул %d");
inline constexpr Fmt x2_1 = MakeFmt("x2_1: Кабина поднялась на этаж вверх? - вернул %d");
inline constexpr Fmt x2_2 = MakeFmt("x2_2: Кабина опустилась на этаж вниз? - вернул %d");
inline constexpr Fmt x3_0 = MakeFmt("x3_0: Лифт разогнан? - вернул %d");
inline constexpr Fmt z1_0 = MakeFmt("z1_0: Установить значение, соответствующее 2-му этажу");
inline constexpr Fmt z1_1 = MakeFmt("z1_1: Поднять кабину на единицу длины троса при разгоне");
inline constexpr Fmt z1_2 = MakeFmt("z1_2: Опустить кабину на единицу длины троса при разгоне");
inline constexpr Fmt z2_1Up = MakeFmt("z2_1: Поднять кабину на единицу длины троса");
inline constexpr Fmt z2_1Down = MakeFmt("z2_1: Опустить кабину на единицу длины троса");
inline constexpr Fmt z3_0 = MakeFmt("z3_0: Обнулить анализатор скорости");
}  // namespace a1

// Doors A2.
namespace a2 {
inline constexpr Fmt x1_0 =
    MakeFmt("x1_0: Что-то мешает дверям на текущем этаже закрыться? - вернул %d");
inline constexpr Fmt x1_1 = MakeFmt("x1_1: Дверь на текущем этаже полностью открыта? - вернул %d");
inline constexpr Fmt x1_2 = MakeFmt("x1_2: Дверь на текущем этаже полностью закрыта? - вернул %d");
inline constexpr Fmt x2_0 = MakeFmt("x2_0: На таймере 0? - вернул %d");
inline constexpr Fmt z1_0 = MakeFmt("z1_0: Закрыть все двери на всех этажах");
// The parentheses are literal text and take no value.
inline constexpr Fmt z1_1 = MakeFmt("z1_1(): Открыть дверь на текущем этаже на единицу");
inline constexpr Fmt z1_2 = MakeFmt("z1_2: Закрыть дверь на текущем этаже на единицу");
// Takes two numbers, as a0::z4_0 does; a0::z2_0 has the same name but takes none.
inline constexpr Fmt z2_0 = MakeFmt("z2_0(%d): Установить значение таймера равное %d");
}  // namespace a2

// Step markers.
inline constexpr Fmt kStepBegin = MakeFmt(">>>>> Шаг %u. Начало >>>>>");
// ClassifyLine knows a step marker by its five leading signs at indent 0, so they must stay first.
inline constexpr Fmt kStepEnd = MakeFmt("<<<<< Шаг %u. Конец <<<<<");

// Event lines of the main window.
inline constexpr Fmt kFloorCall = MakeFmt(" ** Поступил вызов на движение %s с %d этажа");
// Fills the %s of kFloorCall and is no line by itself, so its English word is in
// kEnglishDirections, not in kEnglish.
inline constexpr Fmt kUp = MakeFmt("вверх");
inline constexpr Fmt kDown = MakeFmt("вниз");
// Arguments go in the order name, floor left, floor wanted, waiting time. The name is the one %s
// that the English table allows in a message.
inline constexpr Fmt kHumanEnters =
    MakeFmt(" ** Пассажир %s с этажа %d решил попасть на этаж %d (готов ждать %u единиц времени)");
inline constexpr Fmt kHumanBoards = MakeFmt(" ** Пассажир %s вошёл в лифт на этаже %d");
inline constexpr Fmt kHumanArrives = MakeFmt(" ** Пассажир %s приехал на этаж %d");
inline constexpr Fmt kHumanWalks = MakeFmt(" ** Пассажир %s решил пойти пешком");
// The leading space is part of the text: written at indent 0, the line has one space before "** ",
// which ClassifyLine reads as an event.
inline constexpr Fmt kCabinCall =
    MakeFmt(" ** Из кабины лифта поступил вызов на движение на %d этаж");

}  // namespace vantrel::msg
