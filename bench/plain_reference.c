/* A straightforward C model of the same machine, to time dravo against: the generator through a
 * function call, drawBelow as a loop, % by the run-time denominator and printf for every line.
 * Plain mode only (no colour escapes); the options -n -w -s -m -i -t -b -l -x -u as dravo reads
 * them. Standard output is byte for byte dravo's with -p. Averages follow dravo's exact rounding
 * rule; built with -DLIBC_ROUNDING they use the C library's %7.2f instead, which differs from
 * dravo at exact ties such as 459.625. The console messages on standard error are left out.
 *
 * Built with -DINT_TYPES it is the fastest plain loop of an afternoon instead: every counter of
 * the loop an int where the machine has 16-bit ones, and the generator inlined. The 16-bit
 * counters cost the model's loop sign extensions, and the function a call per draw. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef INT_TYPES
typedef int small;
#define GENERATOR static inline
#else
typedef short small;
#define GENERATOR __attribute__((noinline))
#endif

static unsigned int state;

GENERATOR unsigned int nextValue(void) {
  state = state * 214013u + 2531011u;
  return (state >> 16) & 32767u;
}

static unsigned int drawBelow(unsigned int bound) {
  unsigned int value;
  do value = nextValue();
  while (value >= bound);
  return value;
}

static int readNumber(const char* text) {
  unsigned int value = 0;
  int negative = 0;
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + (unsigned int)(*text - '0');
  return (int)(negative ? 0u - value : value);
}

/* value with `precision` decimals: rounded to 16 significant digits, then half up. */
static const char* fixed(double value, int precision) {
  static char out[400];
#ifdef LIBC_ROUNDING
  snprintf(out, sizeof out, "%.*f", precision, value);
#else
  char scientific[64], digits[16], all[400];
  int exponent, count = 0, i, weight;
  size_t length = 0;
  if (signbit(value)) out[length++] = '-';
  snprintf(scientific, sizeof scientific, "%.39e", fabs(value));
  digits[0] = scientific[0];
  memcpy(digits + 1, scientific + 2, 15);
  exponent = value == 0 ? 0 : atoi(scientific + 42);
  if (scientific[17] >= '5') {
    for (i = 15; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
    if (i >= 0) ++digits[i];
    else digits[0] = '1', ++exponent;
  }
  all[count++] = '0';
  for (weight = exponent > 0 ? exponent : 0; weight >= -precision - 1; --weight) {
    int index = exponent - weight;
    all[count++] = index >= 0 && index < 16 ? digits[index] : '0';
  }
  if (all[--count] >= '5') {
    for (i = count - 1; all[i] == '9'; --i) all[i] = '0';
    ++all[i];
  }
  i = all[0] == '0' ? 1 : 0;
  for (; i < count - precision; ++i) out[length++] = all[i];
  if (precision > 0) out[length++] = '.';
  for (; i < count; ++i) out[length++] = all[i];
  out[length] = 0;
#endif
  return out;
}

int main(int argc, char** argv) {
  int spinLimit = 100000, jackpotLimit = -1, showCount = 0, showRunning = 0, brief = 0, summary = 0;
  int table = 0, seed = 0, i;
  small denominator = 391, multiplier = 7, drawLimit, threshold = 1, raisedLeft = 0, chainLength = 0;
  small maxChain = 0, tableColumn = 10;
  static short histogram[65536]; /* its cells wrap at 16 bits, which the chart shows */
  int spinCount = 0, jackpotCount = 0, dryCount = 0, variationCount = 0, seriesCount = 0, chainTotal = 0;

  for (i = 1; i < argc && (argv[i][0] == '-' || argv[i][0] == '/'); ++i) {
    const char* value = argv[i] + 2;
    small k;
    switch (argv[i][1]) {
      case 'p': break;
      case 'n': spinLimit = readNumber(value); break;
      case 'w': jackpotLimit = readNumber(value), spinLimit = -1; break;
      case 's': seed = readNumber(value); break;
      case 'm': showCount = 1; break;
      case 'i': showRunning = 1; break;
      case 't': summary = 1; break;
      case 'b': brief = summary = 1; break;
      case 'l': table = 1, brief = showCount = showRunning = 0; break;
      case 'x':
        k = (small)readNumber(value);
        denominator = k == 1 ? 352 : k == 2 ? 371 : k == 3 ? 391 : k >= 4 && k <= 999 ? k : denominator;
        break;
      case 'u': multiplier = (small)readNumber(value); break;
      default: fprintf(stderr, "plain_reference: unknown option %s\n", argv[i]); return 1;
    }
  }
  state = (unsigned short)seed;
  drawLimit = (small)(32767 / denominator * denominator);

  if (table) {
    for (i = 1; i <= 10; ++i) printf("%5d", i);
    printf("  \221\345\223\226\202\350\220\224   \216\216\215s\211\361\220\224 \225\275\213\317\312\317\330\r\n");
    for (i = 1; i <= 10; ++i) printf("----+");
    printf(" :=======+==========+=======+\r\n");
  }
  for (;;) {
    ++dryCount;
    ++spinCount;
    if ((small)(drawBelow((unsigned int)drawLimit) % (unsigned int)denominator) < threshold) {
      ++jackpotCount;
      if (drawBelow(30000) % 3 == 0) {
        ++variationCount;
        if (raisedLeft == 0) ++seriesCount;
        raisedLeft = 2;
        threshold = multiplier;
        ++chainLength;
        if (!brief) printf(table ? "%5d" : showCount ? "%8d %5d" : "%5d", showCount && !table ? jackpotCount : dryCount, dryCount);
      } else {
        if (raisedLeft > 0) {
          --raisedLeft;
          ++chainLength;
          if (raisedLeft == 0) {
            threshold = 1;
            chainTotal += chainLength;
            ++histogram[(unsigned short)chainLength];
            if (chainLength > maxChain) maxChain = chainLength;
            chainLength = 0;
          }
        } else {
          threshold = 1;
        }
        if (!brief) printf(table ? "%5d" : showCount ? "%8d %5d" : "%5d", showCount && !table ? jackpotCount : dryCount, dryCount);
      }
      if (table) {
        if (--tableColumn == 0) {
          printf(" :%8d %10d %7s\r\n", jackpotCount, spinCount, fixed((double)spinCount / jackpotCount, 2));
          tableColumn = 10;
        }
      } else if (brief) {
        if (jackpotCount % 1000 == 0)
          printf("%10d / %10d = 1 / %7s\r\n", jackpotCount, spinCount, fixed((double)spinCount / jackpotCount, 2));
      } else {
        if (showRunning) printf(" %10d %7s", spinCount, fixed((double)spinCount / jackpotCount, 2));
        printf("\r\n");
      }
      dryCount = 0;
    }
    if (spinCount == spinLimit || jackpotCount == jackpotLimit) break;
  }
  if (table && tableColumn != 10) {
    for (i = 0; i < tableColumn; ++i) printf("     ");
    printf(" :%8d %10d %7s\r\n", jackpotCount, spinCount, fixed((double)spinCount / jackpotCount, 2));
  }
  if (summary) {
    float average = jackpotCount > 0 ? (float)((double)spinCount / jackpotCount) : 0.0f;
    printf("\r\n");
    printf("\220\335\222\350\212m\227\246\201F1/%d\r\n", denominator);
    printf("\221\215\211\361\223]\220\224\201F%d\r\n", spinCount);
    printf("\221\345\223\226\202\350\211\361\220\224\201F%d\r\n", jackpotCount);
    printf("\225\275\213\317\202\315\202\334\202\350\201F%7s\r\n", fixed(average, 2));
    printf("\212m\227\246\225\317\223\256\223\313\223\374\220\224\201F%d\r\n", variationCount);
    printf("\212m\227\246\225\317\223\256\223\313\223\374\212m\227\246\201F%6s\r\n",
           fixed(jackpotCount > 0 ? (double)variationCount / jackpotCount : 0.0, 4));
    printf("\212m\227\246\225\317\223\256\202\251\202\347\202\314\225\275\213\317\230A\202\277\202\341\202\361\220\224\201F%4s\r\n",
           fixed(seriesCount > 0 ? (double)chainTotal / seriesCount : 0.0, 2));
    printf("\212m\227\246\225\317\223\256\202\251\202\347\202\314\215\305\221\345\230A\202\277\202\341\202\361\220\224\201F%d\r\n", maxChain);
    printf("\212m\227\246\225\317\223\256\202\251\202\347\202\314\230A\202\277\202\341\202\361\203V\203\212\201[\203Y\221\215\220\224\201F%d\r\n", seriesCount);
    for (i = 3; i <= maxChain; ++i) {
      int rest = histogram[i];
      printf("[%02d]:%4d(%5s%%)|", i, histogram[i], fixed(seriesCount > 0 ? histogram[i] * 100.0 / seriesCount : 0.0, 2));
      for (; rest >= 500; rest -= 500) printf("\201\232");
      for (; rest >= 50; rest -= 50) printf("\201\231");
      for (; rest >= 1; rest -= 1) printf("*");
      printf("\r\n");
    }
  }
  return 0;
}
