#!/bin/sh
# Compiles generated sources one by one at -std=c++17 with the warning options given (syntax and
# warnings only).
# usage: CompileGenerated.sh COMPILER "WARNING OPTIONS" GENERATED_DIR RUNTIME_INCLUDE_DIR JDK_HOME SOURCE...
compiler=$1
warnings=$2
generated=$3
runtime=$4
jdk=$5
shift 5
for source in "$@"; do
    echo "$compiler $source"
    # shellcheck disable=SC2086
    "$compiler" -std=c++17 $warnings -fsyntax-only -I "$generated" -I "$runtime" \
        -I "$jdk/include" -I "$jdk/include/linux" "$source" || exit 1
done
