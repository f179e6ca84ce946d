// --summary prints one line per loop (verdict; for a sequential loop the
// smallest distance it carries and the dependence that sets it, destination
// <- source, a write paired with itself across the loop included; for an
// unknown loop what leaves it undecided) and the counts of each function, in
// text and JSON. The filters choose the records counted, never the loops.
// RUN: ostrel-deps --summary %s | FileCheck %s --strict-whitespace
// RUN: ostrel-deps --summary --isolate %s | FileCheck %s --strict-whitespace
// RUN: ostrel-deps --summary --format=json %s > %t.json
// RUN: FileCheck %s --check-prefix=JSON < %t.json
// RUN: ostrel-deps --summary --format=json --isolate %s | diff %t.json -
// RUN: ostrel-deps --format=json %s > %t.full.json
// RUN: %python -c "import json, sys; s, f = (json.load(open(p)) for p in sys.argv[1:]); strip = lambda l: {k: v for k, v in l.items() if k != 'summary'}; assert [[strip(l) for l in x['loops']] for x in s['functions']] == [[strip(l) for l in x['loops']] for x in f['functions']]; assert [[{k: v for k, v in l['summary'].items() if k != 'minDistanceDependence'} for l in x['loops']] for x in s['functions']] == [[l['summary'] for l in x['loops']] for x in f['functions']]; assert all(sorted(x) == ['accesses', 'hints', 'location', 'loops', 'name', 'summary'] for x in s['functions']); assert [[a for a in x['accesses']] for x in s['functions']] == [[{k: v for k, v in f['accesses'][a['number']].items() if k != 'dependences'} for a in x['accesses']] for x, f in zip(s['functions'], f['functions'])]" %t.json %t.full.json
// RUN: ostrel-deps --summary --hide-independent --types=RAW,WAR --function=self_pair %s | FileCheck %s --check-prefix=FILTERED
// RUN: not ostrel-deps --summary --format=dot %s 2>&1 | FileCheck %s --check-prefix=DOT
//
// The summary of PolyBench's gemm, as the README shows it.
// RUN: ostrel-deps --summary %polybench/gemm.mlir | FileCheck %s --check-prefix=GEMM --strict-whitespace

func.func @self_pair(%A: memref<10xf32>, %B: memref<20xf32>, %c: f32) {
  affine.for %i = 0 to 10 {
    %v = affine.load %B[%i] : memref<20xf32>
    affine.store %v, %B[%i + 2] : memref<20xf32>
    affine.for %j = 0 to 10 {
      affine.store %c, %A[%j] : memref<10xf32>
    }
  }
  return
}

func.func @undecided(%A: memref<100xf32>, %B: memref<100xf32>, %n: index) {
  affine.for %i = 0 to 10 {
    affine.if affine_set<(d0) : (d0 - 5 >= 0)>(%i) {
      %v = affine.load %A[%i] : memref<100xf32>
    } else {
      %c = arith.constant 0.0 : f32
      affine.store %c, %A[%i] : memref<100xf32>
    }
  }
  affine.parallel (%i, %j) = (0, 0) to (10, 10) {
    %v = affine.load %B[%i + %j] : memref<100xf32>
    affine.store %v, %B[%i + %j + 1] : memref<100xf32>
  }
  affine.for %i = 0 to 99 {
    %v = affine.load %A[%i] : memref<100xf32>
    %c1 = arith.constant 1 : index
    %ip = arith.addi %i, %c1 : index
    memref.store %v, %A[%ip] : memref<100xf32>
  }
  affine.for %i = 0 to %n {
    %v = affine.load %B[%i] : memref<100xf32>
    affine.store %v, %B[%n - %i] : memref<100xf32>
  }
  return
}

func.func @no_loops(%A: memref<10xf32>) {
  %v = affine.load %A[0] : memref<10xf32>
  affine.store %v, %A[1] : memref<10xf32>
  return
}

// CHECK:    {{^}}func @self_pair  {{.*}}summary.mlir:19:1
// CHECK-NEXT: {{^}}  L0  affine.for %arg3  depth 1  sequential  min distance 1 (#2 <- #2 WAW)  {{.*}}summary.mlir:20:3
// CHECK-NEXT: {{^}}  L1  affine.for %arg4  depth 2  parallel                                   {{.*}}summary.mlir:23:5
// The accesses that the loop lines name, with their text.
// CHECK-NEXT: {{^}}  #2  affine.store  write  %arg0[%arg4]  {{.*}}summary.mlir:24:7
// CHECK-NEXT: {{^}}  3 accesses, 6 records (1 HasDependence, 5 NoDependence, 0 Failure; 0 ordering), 2 loops (1 parallel, 1 sequential, 0 unknown)
// CHECK-EMPTY:
// CHECK-NEXT: {{^}}func @undecided  {{.*}}summary.mlir:30:1
// CHECK-NEXT: {{^}}  L0  affine.for %arg3       depth 1  parallel                                   {{.*}}summary.mlir:31:3
// CHECK-NEXT: {{^}}  L1  affine.parallel %arg3  depth 1  sequential  min distance 1 (#3 <- #2 WAR)  {{.*}}summary.mlir:39:3
// CHECK-NEXT: {{^}}  L2  affine.parallel %arg4  depth 2  sequential  min distance 1 (#2 <- #3 RAW)  {{.*}}summary.mlir:39:3
// CHECK-NEXT: {{^}}  L3  affine.for %arg3       depth 1  unknown     1 unanalysed                   {{.*}}summary.mlir:43:3
// CHECK-NEXT: {{^}}  L4  affine.for %arg3       depth 1  sequential  min distance 1 (#5 <- #6 RAW)  {{.*}}summary.mlir:49:3
// CHECK-NEXT: {{^}}  #2  affine.load   read   %arg1[%arg3 + %arg4]      {{.*}}summary.mlir:40:10
// CHECK-NEXT: {{^}}  #3  affine.store  write  %arg1[%arg3 + %arg4 + 1]  {{.*}}summary.mlir:41:5
// CHECK-NEXT: {{^}}  #5  affine.load   read   %arg1[%arg3]              {{.*}}summary.mlir:50:10
// CHECK-NEXT: {{^}}  #6  affine.store  write  %arg1[%arg2 - %arg3]      {{.*}}summary.mlir:51:5
// CHECK-NEXT: {{^}}  7 accesses, 1 not analysed, 9 records (7 HasDependence, 2 NoDependence, 0 Failure; 4 ordering), 5 loops (1 parallel, 3 sequential, 1 unknown)
// CHECK-EMPTY:
// CHECK-NEXT: {{^}}func @no_loops  {{.*}}summary.mlir:56:1
// CHECK-NEXT: {{^}}  2 accesses, 0 records (0 HasDependence, 0 NoDependence, 0 Failure; 0 ordering), 0 loops (0 parallel, 0 sequential, 0 unknown)

// JSON:      "functions": [
// JSON-NEXT:   {
// JSON-NEXT:     "accesses": [
// JSON-NEXT:       {
// JSON-NEXT:         "access": "write",
// JSON-NEXT:         "location": "{{.*}}summary.mlir:24:7",
// JSON-NEXT:         "loops": [
// JSON-NEXT:           0,
// JSON-NEXT:           1
// JSON-NEXT:         ],
// JSON-NEXT:         "memref": "%arg0",
// JSON-NEXT:         "number": 2,
// JSON-NEXT:         "op": "affine.store",
// JSON-NEXT:         "subscripts": [
// JSON-NEXT:           "%arg4"
// JSON-NEXT:         ]
// JSON-NEXT:       }
// JSON-NEXT:     ],
// JSON-NEXT:     "location": "{{.*}}summary.mlir:19:1",
// JSON-NEXT:     "loops": [
// JSON-NEXT:       {
// JSON-NEXT:         "carriedValues": [],
// JSON-NEXT:         "depth": 1,
// JSON-NEXT:         "inductionVar": "%arg3",
// JSON-NEXT:         "inductionVarIndex": 0,
// JSON-NEXT:         "location": "{{.*}}summary.mlir:20:3",
// JSON-NEXT:         "number": 0,
// JSON-NEXT:         "op": "affine.for",
// JSON-NEXT:         "parent": null,
// JSON-NEXT:         "step": 1,
// JSON-NEXT:         "summary": {
// JSON-NEXT:           "dependences": 2,
// JSON-NEXT:           "failureReasons": {},
// JSON-NEXT:           "failures": 0,
// JSON-NEXT:           "minDistance": 1,
// JSON-NEXT:           "minDistanceDependence": {
// JSON-NEXT:             "destination": 2,
// JSON-NEXT:             "source": 2,
// JSON-NEXT:             "type": "WAW"
// JSON-NEXT:           },
// JSON-NEXT:           "minDistanceIterations": 1,
// JSON-NEXT:            "nonReduction": null,
// JSON-NEXT:           "unanalysed": 0,
// JSON-NEXT:           "untestedPairs": 0,
// JSON-NEXT:           "untestedReason": null,
// JSON-NEXT:           "verdict": "sequential"
// JSON-NEXT:         }
// JSON-NEXT:       },
// JSON:              "minDistanceDependence": null,
// JSON:          "hints": [],
// JSON-NEXT:     "name": "self_pair",
// JSON-NEXT:     "summary": {
// JSON-NEXT:       "accesses": 3,
// JSON-NEXT:       "loops": {
// JSON-NEXT:         "parallel": 1,
// JSON-NEXT:         "reduction": 0,
// JSON-NEXT:         "sequential": 1,
// JSON-NEXT:         "unknown": 0
// JSON-NEXT:       },
// JSON-NEXT:       "orderingRecords": 0,
// JSON-NEXT:       "records": {
// JSON-NEXT:         "Failure": 0,
// JSON-NEXT:         "HasDependence": 1,
// JSON-NEXT:         "NoDependence": 5
// JSON-NEXT:       },
// JSON-NEXT:       "unanalysed": 0
// JSON-NEXT:     }
// JSON-NEXT:   },
// JSON:          "name": "undecided",
// JSON:            "orderingRecords": 4,
// JSON:            "unanalysed": 1
// JSON:          "name": "no_loops",
// JSON:        "version": 3

// FILTERED:      func @self_pair
// FILTERED-NEXT:   L0  affine.for %arg3  depth 1  sequential  min distance 1 (#2 <- #2 WAW)
// FILTERED-NEXT:   L1  affine.for %arg4  depth 2  parallel
// FILTERED-NEXT:   #2  affine.store  write  %arg0[%arg4]
// FILTERED-NEXT:   3 accesses, 1 record (1 HasDependence, 0 NoDependence, 0 Failure; 0 ordering), 2 loops (1 parallel, 1 sequential, 0 unknown)

// DOT: ostrel-deps: error: --summary needs --format=text or --format=json

// GEMM:    {{^}}func @kernel_gemm  {{.*}}gemm.mlir:5:1
// GEMM-NEXT: {{^}}  L0  affine.for %arg5  depth 1  parallel                                   {{.*}}gemm.mlir:7:3
// GEMM-NEXT: {{^}}  L1  affine.for %arg6  depth 2  parallel                                   {{.*}}gemm.mlir:8:5
// GEMM-NEXT: {{^}}  L2  affine.for %arg6  depth 2  sequential  min distance 1 (#4 <- #5 RAW)  {{.*}}gemm.mlir:13:5
// GEMM-NEXT: {{^}}  L3  affine.for %arg7  depth 3  parallel                                   {{.*}}gemm.mlir:14:7
// GEMM-NEXT: {{^}}  #4  affine.load   read   %arg2[%arg5, %arg7]  {{.*}}gemm.mlir:19:14
// GEMM-NEXT: {{^}}  #5  affine.store  write  %arg2[%arg5, %arg7]  {{.*}}gemm.mlir:21:9
// GEMM-NEXT: {{^}}  6 accesses, 61 records (7 HasDependence, 54 NoDependence, 0 Failure; 3 ordering), 4 loops (3 parallel, 1 sequential, 0 unknown)
